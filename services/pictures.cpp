#include "services/pictures.h"

#include "base/md5.h"

#include <qrencode.h>

#include <zlib.h>

#include <cstdint>
#include <memory>

namespace kiv::services {
namespace {

constexpr int kQrQuietModules = 4;

void PutU32(std::string* out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>(v >> shift));
}

void PutChunk(std::string* out, const char type[4], const std::string& data) {
    PutU32(out, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out->append(body);
    PutU32(out, static_cast<std::uint32_t>(
                    crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

struct Rgb {
    std::uint8_t r, g, b;
};

}  // namespace

std::string DrawHeadPng(std::string_view seed) {
    constexpr int n = kHeadPictureSize;
    const std::string hash = Md5Hex(seed);
    const auto byte = [&](int i) {
        return static_cast<std::uint8_t>(
            std::stoi(hash.substr(static_cast<std::size_t>(i) * 2, 2), nullptr, 16));
    };
    // The product's dark green ground, the figure in a colour of its own.
    const Rgb ground{0x16, 0x22, 0x1d};
    const Rgb figure{static_cast<std::uint8_t>(0x40 + byte(0) % 0x90),
                     static_cast<std::uint8_t>(0x90 + byte(1) % 0x50),
                     static_cast<std::uint8_t>(0x50 + byte(2) % 0x70)};
    std::string raw;
    raw.reserve(static_cast<std::size_t>(n * (n * 3 + 1)));
    for (int y = 0; y < n; ++y) {
        raw.push_back('\0');  // filter: none
        for (int x = 0; x < n; ++x) {
            const int hx = x - n / 2, hy = y - n * 3 / 8;    // head
            const int bx = x - n / 2, by = y - n * 17 / 16;  // shoulders
            const bool inside = hx * hx + hy * hy <= (n / 6) * (n / 6) ||
                                bx * bx + by * by <= (n * 7 / 16) * (n * 7 / 16);
            const Rgb c = inside ? figure : ground;
            raw.push_back(static_cast<char>(c.r));
            raw.push_back(static_cast<char>(c.g));
            raw.push_back(static_cast<char>(c.b));
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                 reinterpret_cast<const Bytef*>(raw.data()),
                 static_cast<uLong>(raw.size())) != Z_OK)
        return {};
    packed.resize(packedSize);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    PutU32(&header, n);
    PutU32(&header, n);
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no interlace
    PutChunk(&png, "IHDR", header);
    PutChunk(&png, "IDAT", packed);
    PutChunk(&png, "IEND", {});
    return png;
}

std::string QrSvg(std::string_view text, int pixels) {
    const std::string s(text);
    std::unique_ptr<QRcode, decltype(&QRcode_free)> qr(
        QRcode_encodeString8bit(s.c_str(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!qr) return {};
    const int w = qr->width;
    const int total = w + 2 * kQrQuietModules;
    std::string path;
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < w; ++x)
            if (qr->data[y * w + x] & 1)
                path += "M" + std::to_string(x + kQrQuietModules) + " " +
                        std::to_string(y + kQrQuietModules) + "h1v1h-1z";
    const std::string size = std::to_string(pixels);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + size + "\" height=\"" + size +
           "\" viewBox=\"0 0 " + std::to_string(total) + " " + std::to_string(total) +
           "\" shape-rendering=\"crispEdges\"><rect width=\"100%\" height=\"100%\" "
           "fill=\"#fff\"/><path fill=\"#000\" d=\"" +
           path + "\"/></svg>";
}

}  // namespace kiv::services
