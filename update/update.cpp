#include "update/update.h"

#include "report/machine_identity.h"

namespace kiv {

CUpdate& CUpdate::Instance() {
    static CUpdate update;
    return update;
}

// Fixed once per process: statistics and account requests copy it from here.
CUpdate::CUpdate() : machineCode_(GetMachineIdentifier()) {}

}  // namespace kiv
