#pragma once
// The pictures the service draws itself: head pictures for the accounts its
// login pages hand out, and the QR code of a login ticket.

#include <string>
#include <string_view>

namespace kiv::services {

inline constexpr int kHeadPictureSize = 64;

// A kHeadPictureSize square PNG whose colours follow from seed, so one
// account keeps one picture.
std::string DrawHeadPng(std::string_view seed);

// An SVG element showing text as a QR code (error correction M, with its
// quiet zone); empty when the text does not fit a QR code.
std::string QrSvg(std::string_view text, int pixels);

}  // namespace kiv::services
