#pragma once
// File helpers, the MIME sniffing, the multipart boundary and the request
// flags of the HTTP client.

#include <QString>

#include <array>
#include <cstdint>
#include <string>

namespace Quaro {

// Request flags: they decide the cache headers and TLS.
constexpr std::uint32_t INTERNET_FLAG_PRAGMA_NOCACHE = 0x00000100;
constexpr std::uint32_t INTERNET_FLAG_SECURE = 0x00800000;
constexpr std::uint32_t kRequestFlagsCached = 0x00400E00;  // keep-alive, resync, hyperlink, no UI
constexpr std::uint32_t kRequestFlagsUncached =
    0x84400F00;  // plus reload, no cache write, no-cache
std::uint32_t RequestFlags(bool useCache, bool secure);

// Used when no random identifier can be had.
inline const char* const kFixedBoundary = "----QUARO-FB3B405B7EAE495aB0C0295C54D4E096-";
constexpr std::size_t kBoundaryLength = 43;
constexpr const char* kMultipartContentTypePrefix = "multipart/form-data; boundary=";
constexpr const char* kOctetStream = "application/octet-stream";

using Guid = std::array<std::uint8_t, 16>;
// A random (version 4) identifier from the kernel; false when none came.
bool NewGuid(Guid* guid);
// "----QUORL-" + 32 lower-case hex digits + "-".
std::string FormatBoundary(const Guid& guid);

// What stands in for the system's MIME sniffing: a few well-known
// signatures, text when the bytes are printable (or valid UTF-8), else
// application/octet-stream; an empty sample has no type to find.
std::string SniffMimeType(const unsigned char* data, std::size_t size);

class CHttpToolW {
public:
    static bool FileExists(const QString& path);
    // Read only, sequential; -1 when it cannot be opened.
    static int OpenFile(const QString& path);
    // Created or truncated for writing; -1 on failure.
    static int CreateFileAlwaysToWrite(const QString& path);
    // 605 with the path on failure.
    static std::uint64_t GetFileSize(int fd, const QString& path);
    // Sniffs up to 256 bytes and seeks back (602 / 604 on failure).
    static std::string GetMimeType(int fd);
};

}  // namespace Quaro
