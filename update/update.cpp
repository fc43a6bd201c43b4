#include "update/update.h"

namespace kiv {

CUpdate& CUpdate::Instance() {
    static CUpdate update;
    return update;
}

// The machine identity is not computed yet, so the code stays empty, which
// every reader of it accepts.
CUpdate::CUpdate() = default;

}  // namespace kiv
