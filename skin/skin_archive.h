#pragma once
// The skin archive (a zip of layouts and pictures) carried inside the
// executable. Whoever links kiv_skin_archive gets the bytes; nothing is copied.

#include <cstddef>

namespace kiv {

const unsigned char* SkinArchiveData();
std::size_t SkinArchiveSize();

}  // namespace kiv
