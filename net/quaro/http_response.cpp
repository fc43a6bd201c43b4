/*
 * Wraps the stream of one request and turns its status, headers and body into checked calls that
 * throw on failure. The status is cached on its first successful query, headers are copied once
 * into a map on the first lookup, and the body is read either into a caller's buffer or, through
 * the same ReadContent, into a file.
 */
#include "net/quaro/http_response.h"

#include "net/quaro/curl_stream.h"
#include "net/quaro/http_exception.h"
#include "net/quaro/http_tool.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace Quaro {

CHttpResponseT::CHttpResponseT(std::unique_ptr<CurlStream> stream) : stream_(std::move(stream)) {}

CHttpResponseT::~CHttpResponseT() = default;

std::uint32_t CHttpResponseT::GetStatus() {
    // Only a positive status is cached; a failed query throws, and the next call asks the stream
    // again.
    if (!status_) {
        if (stream_->Status() <= 0) ThrowHttpError(HTTPCLIENT_ERR_QUERYINFO_FAILED);
        status_ = static_cast<std::uint32_t>(stream_->Status());
    }
    return *status_;
}

QString CHttpResponseT::GetStatusText() {
    if (stream_->Status() <= 0) ThrowHttpError(HTTPCLIENT_ERR_QUERYINFO_FAILED);
    return stream_->StatusText();
}

void CHttpResponseT::LoadHeaders() {
    if (headersLoaded_) return;
    // Copied only once, so repeated lookups do not add the same headers again.
    for (const auto& [name, value] : stream_->Headers()) headers_.Add(name, value);
    headersLoaded_ = true;
}

std::size_t CHttpResponseT::GetHeaderCount(const QString& name) {
    if (name.isNull()) ThrowArgError("CHttpResponseT::GetHeaderCount", "szName can not be NULL.");
    LoadHeaders();
    return headers_.Count(name);
}

std::optional<QString> CHttpResponseT::GetHeader(const QString& name, std::size_t index) {
    if (name.isNull()) ThrowArgError("CHttpResponseT::GetHeader", "szName can not be NULL.");
    LoadHeaders();
    const CHttpClientMapT::Entry* e = headers_.Get(name, index);
    if (!e) return std::nullopt;
    // An entry whose value is missing reads as an empty string, which keeps it apart from the null
    // that means no such header or index.
    return e->value.value_or(QString(""));
}

bool CHttpResponseT::GetContentLength(std::uint64_t& length) {
    const std::optional<QString> text = GetHeader(QStringLiteral("Content-Length"));
    if (!text) return false;
    bool ok = false;
    // The first Content-Length value is used; text that is not a number throws rather than
    // returning false, while "1024" sets length to 1024.
    const qulonglong value = text->toULongLong(&ok);
    if (!ok) ThrowHttpError(HTTPCLIENT_ERR_QUERYINFO_FAILED);
    length = value;
    return true;
}

std::uint32_t CHttpResponseT::ReadContent(void* buffer, std::uint32_t size) {
    if (!buffer) ThrowArgError("CHttpResponseT::ReadContent", "pbyBuff can not be NULL.");
    if (size == 0) ThrowArgError("CHttpResponseT::ReadContent", "cbBuff can not be zero.");
    const long long n = stream_->Read(static_cast<char*>(buffer), size);
    // A negative count from the stream is a failure; 0 is passed on as the end of the body.
    if (n < 0) ThrowHttpError(HTTPCLIENT_ERR_INTERNETREADFILE_FAILED);
    return static_cast<std::uint32_t>(n);
}

void CHttpResponseT::SaveContent(const QString& path, bool overwrite) {
    if (path.isNull()) ThrowArgError("CHttpResponseT::SaveContent", "szFilePath can not be NULL.");
    if (path.isEmpty())
        ThrowArgError("CHttpResponseT::SaveContent", "szFilePath can not be an empty string.");
    // The existence check runs only without overwrite; with overwrite, the open below truncates
    // any existing file.
    if (!overwrite && CHttpToolW::FileExists(path))
        ThrowHttpError(HTTPCLIENT_ERR_FILE_ALEADY_EXISTS, 0, path);
    const int fd = CHttpToolW::CreateFileAlwaysToWrite(path);
    if (fd < 0) ThrowHttpError(HTTPCLIENT_ERR_OPENFILE_FAILED, errno, path);
    // Closes the descriptor on every way out of the function, including the throws inside the
    // loop.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    std::vector<char> chunk(kSaveChunk);
    for (;;) {
        const std::uint32_t n = ReadContent(chunk.data(), kSaveChunk);
        if (n == 0) break;
        std::size_t off = 0;
        // write may take fewer bytes than asked, so the loop resumes at off; an interrupted call
        // is retried, and a zero or failing write throws with errno and the path.
        while (off < n) {
            const ssize_t w = ::write(fd, chunk.data() + off, n - off);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) ThrowHttpError(HTTPCLIENT_ERR_WRITEFILE_FAILED, errno, path);
            off += static_cast<std::size_t>(w);
        }
    }
}

}  // namespace Quaro
