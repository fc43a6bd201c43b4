#include "skin/skin_archive.h"

extern "C" {
extern const unsigned char kiv_skin_archive_begin[];
extern const unsigned char kiv_skin_archive_end[];
}

namespace kiv {

const unsigned char* SkinArchiveData() { return kiv_skin_archive_begin; }

std::size_t SkinArchiveSize() {
    return static_cast<std::size_t>(kiv_skin_archive_end - kiv_skin_archive_begin);
}

}  // namespace kiv
