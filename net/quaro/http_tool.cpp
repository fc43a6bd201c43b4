/*
 * Gathers the helpers the HTTP client needs around a request: the flag set, a random multipart
 * boundary, MIME sniffing of a sample of bytes, and thin POSIX file wrappers that encode QString
 * paths with QFile::encodeName. GetMimeType reads a sample and then rewinds, so a file can be
 * sniffed and then posted from its start through the same descriptor.
 */
#include "net/quaro/http_tool.h"

#include "net/quaro/http_exception.h"

#include <QFile>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Quaro {

std::uint32_t RequestFlags(bool useCache, bool secure) {
    // Picks one of the two base sets by useCache and adds the TLS flag when secure.
    return (useCache ? kRequestFlagsCached : kRequestFlagsUncached) |
           (secure ? INTERNET_FLAG_SECURE : 0);
}

// Fills 16 bytes from getrandom, then sets the version nibble to 4 and the variant bits to binary
// 10, as in a version 4 UUID.
bool NewGuid(Guid* guid) {
    std::size_t got = 0;
    // getrandom may return fewer bytes than asked, so it is called until all are in; with
    // GRND_NONBLOCK a pool that is not ready fails instead of blocking, and any failure returns
    // false.
    while (got < guid->size()) {
        const ssize_t n = getrandom(guid->data() + got, guid->size() - got, GRND_NONBLOCK);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    (*guid)[6] = static_cast<std::uint8_t>(((*guid)[6] & 0x0F) | 0x40);
    (*guid)[8] = static_cast<std::uint8_t>(((*guid)[8] & 0x3F) | 0x80);
    return true;
}

std::string FormatBoundary(const Guid& g) {
    // 10 prefix characters, 32 hex digits and the closing dash make 43, which is kBoundaryLength,
    // plus one byte for the terminator.
    char text[kBoundaryLength + 1];
    std::snprintf(text, sizeof text,
                  "----QUORL-%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x-",
                  g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], g[8], g[9], g[10], g[11], g[12],
                  g[13], g[14], g[15]);
    return text;
}

namespace {

bool StartsWith(const unsigned char* d, std::size_t n, const char* magic, std::size_t m) {
    // The length test comes first, so memcmp never reads past a short sample.
    return n >= m && std::memcmp(d, magic, m) == 0;
}

bool LooksLikeText(const unsigned char* d, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = d[i];
        // Control bytes other than tab, line feed, carriage return and form feed, and also DEL,
        // mark the sample as binary.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') return false;
        if (c == 0x7F) return false;
    }
    // A multi-byte character cut off by the end of the sample is still text.
    QStringDecoder decoder(QStringDecoder::Utf8);
    (void)decoder.decode(
        QByteArrayView(reinterpret_cast<const char*>(d), static_cast<qsizetype>(n)));
    return !decoder.hasError();
}

}  // namespace

std::string SniffMimeType(const unsigned char* d, std::size_t n) {
    // An empty sample, as from an empty file, is given the binary type.
    if (n == 0) return kOctetStream;
    struct Signature {
        const char* magic;
        std::size_t length;
        const char* type;
    };
    static const Signature kSignatures[] = {
        {"\x89PNG\r\n\x1a\n", 8, "image/png"},
        {"\xFF\xD8\xFF", 3, "image/jpeg"},
        {"GIF87a", 6, "image/gif"},
        {"GIF89a", 6, "image/gif"},
        {"BM", 2, "image/bmp"},
        {"%PDF-", 5, "application/pdf"},
        {"PK\x03\x04", 4, "application/x-zip-compressed"},
        {"\x1F\x8B", 2, "application/x-gzip-compressed"},
        {"MZ", 2, "application/x-msdownload"},
    };
    // Signatures are tried in table order and the first match wins; text sniffing runs only when
    // none matches.
    for (const Signature& s : kSignatures)
        if (StartsWith(d, n, s.magic, s.length)) return s.type;
    if (!LooksLikeText(d, n)) return kOctetStream;
    std::size_t i = 0;
    while (i < n && (d[i] == ' ' || d[i] == '\t' || d[i] == '\r' || d[i] == '\n')) ++i;
    // Leading blanks are skipped and at most 14 bytes, the length of "<!doctype html", are
    // lowercased and prefix-tested with rfind at 0; e.g. "  <HTML>" becomes "<html>" and yields
    // text/html.
    const std::string head(reinterpret_cast<const char*>(d + i), std::min<std::size_t>(n - i, 14));
    std::string lower;
    for (char c : head) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.rfind("<!doctype html", 0) == 0 || lower.rfind("<html", 0) == 0) return "text/html";
    return "text/plain";
}

bool CHttpToolW::FileExists(const QString& path) {
    struct stat st;
    // Any stat failure, including one for lack of permission, reads as absent.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

int CHttpToolW::OpenFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    // The read-ahead hint is advisory and its result is ignored.
    if (fd >= 0) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

int CHttpToolW::CreateFileAlwaysToWrite(const QString& path) {
    // The 0666 mode is reduced by the process umask.
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                  0666);
}

std::uint64_t CHttpToolW::GetFileSize(int fd, const QString& path) {
    struct stat st;
    if (::fstat(fd, &st) != 0) ThrowHttpError(HTTPCLIENT_ERR_GETFILESIZE_FAILED, errno, path);
    return static_cast<std::uint64_t>(st.st_size);
}

std::string CHttpToolW::GetMimeType(int fd) {
    // A descriptor that failed to open gets the default type without a read.
    if (fd < 0) return kOctetStream;
    unsigned char sample[256];
    ssize_t n;
    do {
        // One read of up to 256 bytes, retried on EINTR; a short file just gives a smaller sample.
        n = ::read(fd, sample, sizeof sample);
    } while (n < 0 && errno == EINTR);
    if (n < 0) ThrowHttpError(HTTPCLIENT_ERR_READFILE_FAILED, errno);
    // Rewinds so the caller reads the file from its start afterwards.
    if (::lseek(fd, 0, SEEK_SET) != 0) ThrowHttpError(HTTPCLIENT_ERR_SETFILEPOINTER_FAILED, errno);
    return SniffMimeType(sample, static_cast<std::size_t>(n));
}

}  // namespace Quaro
