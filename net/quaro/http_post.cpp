// The sliced post: a form or multipart body sent a slice per call, so the
// caller can show progress and stop between slices.

#include "net/quaro/http_client.h"
#include "net/quaro/http_client_internal.h"
#include "net/quaro/http_tool.h"

#include <QFileInfo>

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace Quaro {

namespace {
// Two bytes, written with an explicit length of 2 wherever it is sent.
constexpr char kCrLf[] = "\r\n";

// The name a file part carries: the file's own name. Its folder would tell
// the server the user's home and user name.
QString PartFileName(const QString& path) { return QFileInfo(path).fileName(); }
}  // namespace

// Descriptors of -1, for text or for a file that did not open, are skipped.
CHttpClientT::PostContext::~PostContext() {
    for (int fd : files)
        if (fd >= 0) ::close(fd);
}

void CHttpClientT::StartFormPost(const QString& url, bool useCache, const QString& referrer,
                                 const QString& user, const QString& password) {
    Guarded([&] { StartPost(false, url, useCache, referrer, user, password); });
}

void CHttpClientT::StartMultipartPost(const QString& url, bool useCache, const QString& referrer,
                                      const QString& user, const QString& password) {
    Guarded([&] { StartPost(true, url, useCache, referrer, user, password); });
}

void CHttpClientT::StartPost(bool multipart, const QString& url, bool useCache,
                             const QString& referrer, const QString& user,
                             const QString& password) {
    // Starting a post throws away any post still running.
    AbortPost();
    // ctx stays local until the end, so a throw before then leaves no post active, and its
    // destructor closes the files opened so far.
    auto ctx = std::make_unique<PostContext>();
    ctx->multipart = multipart;
    const std::size_t count = params_.Size();
    ctx->files.assign(count, -1);
    ctx->mimes.assign(count, std::string());
    ctx->sizes.assign(count, 0);

    // actualTotal counts every byte of the body, heads included. total counts only the value
    // bytes.
    const std::uint64_t bl = boundary_.size();
    std::uint32_t actualTotal = 0;
    std::uint32_t total = 0;
    std::uint32_t files = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const CHttpClientMapT::Entry& e = params_.At(i);
        if (multipart && (e.flags & PARAM_FILE)) {
            const QString path = e.value.value_or(QString());
            const int fd = CHttpToolW::OpenFile(path);
            ctx->files[i] = fd;
            if (fd < 0 && strictFileCheck_)
                ThrowHttpError(HTTPCLIENT_ERR_OPENFILE_FAILED, errno, path);
            const std::uint64_t size = fd >= 0 ? CHttpToolW::GetFileSize(fd, path) : 0;
            ctx->sizes[i] = size;
            ctx->mimes[i] = CHttpToolW::GetMimeType(fd);
            // The head is "--" plus the boundary plus CRLF (bl + 4). The fixed text around the
            // name, file name and type comes to 72 bytes, and 2 more are for the CRLF after the
            // content.
            const std::uint64_t part = bl + 4 + 72 + Bytes(e.name).size() +
                                       Bytes(PartFileName(path)).size() + ctx->mimes[i].size() +
                                       size + 2;
            actualTotal = CheckedAdd32(actualTotal, part);
            total = CheckedAdd32(total, size);
            files = CheckedAdd32(files, 1);
        } else if (multipart) {
            const std::uint64_t size = Bytes(e.value.value_or(QString())).size();
            ctx->sizes[i] = size;
            // A text part's fixed head text is 43 bytes. For example, with a 10-byte boundary,
            // name "a" and value "xy": 10 + 4 + 43 + 1 + 2 + 2 = 62.
            actualTotal = CheckedAdd32(actualTotal, bl + 4 + 43 + Bytes(e.name).size() + size + 2);
            total = CheckedAdd32(total, size);
        } else {
            const std::uint64_t size = EncodedValue(e).size();
            ctx->sizes[i] = size;
            // Each pair counts as name + "=" + value + "&". For example, a=1 and b=22 give 4 + 5 -
            // 1 = 8, which is the length of "a=1&b=22".
            actualTotal = CheckedAdd32(actualTotal, EncodedName(e).size() + size + 2);
            total = CheckedAdd32(total, size);
        }
    }
    if (multipart)
        actualTotal = CheckedAdd32(actualTotal, count > 0 ? bl + 6 : bl + 8);
    else if (count > 0)
        actualTotal -= 1;  // one "&" fewer than parameters

    const std::string type =
        multipart ? uploadContentType_ : std::string("application/x-www-form-urlencoded");
    // The body length is fixed here as actualTotal, so the bytes the steps later write must add up
    // to exactly this.
    ctx->stream = OpenRequest(url, "POST", useCache, referrer, user, password, type, actualTotal);
    if (!ctx->stream->Begin()) ThrowHttpError(HTTPCLIENT_ERR_HTTPSENDREQUESTEX_FAILED);

    stat_.Start(actualTotal, total, static_cast<std::uint32_t>(count), files);
    // Kept apart from stat_ so that GetPostProgress can report the first parameter before any part
    // head has gone out.
    startStat_ = stat_;
    if (count > 0) {
        const auto& first = params_.At(0);
        const bool isFile = multipart && (first.flags & PARAM_FILE);
        startStat_.NameCurrent(first.name, static_cast<std::uint32_t>(ctx->sizes[0]), isFile,
                               first.value.value_or(QString()));
    }
    context_ = std::move(ctx);
}

void CHttpClientT::WritePost(const char* data, std::size_t n, bool valueBytes) {
    // Counted only once the bytes are out, but checked before they go.
    CHttpPostStatT next = stat_;
    next.AddActualPostedBytes(n);
    if (valueBytes) next.AddPostedBytes(n);
    // stat_ is replaced only after Write succeeds, so a failed write leaves progress at the last
    // byte actually sent.
    if (!context_->stream->Write(data, n)) ThrowHttpError(HTTPCLIENT_ERR_INTERNETWRITEFILE_FAILED);
    stat_ = next;
}

std::unique_ptr<CHttpResponseT> CHttpClientT::ReleasePostResponse() {
    if (!context_->stream->FinishRequest()) ThrowHttpError(HTTPCLIENT_ERR_HTTPENDREQUEST_FAILED);
    // The stream moves into the response, and resetting the context then closes the post's files.
    auto response = std::make_unique<CHttpResponseT>(std::move(context_->stream));
    context_.reset();
    stat_.Reset();
    return response;
}

std::unique_ptr<CHttpResponseT> CHttpClientT::StepPost(std::uint32_t nDesired) {
    // Checked outside the try, so there is no post to abort here.
    if (!context_) ThrowHttpError(HTTPCLIENT_ERR_POST_NOT_STARTED);
    try {
        return Guarded([&] {
            return context_->multipart ? StepMultipartPost(nDesired) : StepFormPost(nDesired);
        });
    } catch (...) {
        // Any failure ends the post and closes its files before the exception reaches the caller.
        AbortPost();
        throw;
    }
}

void CHttpClientT::SendCurrentSlice(std::uint32_t nDesired) {
    PostContext& ctx = *context_;
    // A slice never crosses into the next parameter. For example, nDesired 100000 with 70000 bytes
    // left sends 70000, read as 57,344 and then 12,656.
    std::uint32_t left = std::min(nDesired, stat_.CurrParamRemainByte());
    const int fd = ctx.files[ctx.current];
    if (fd >= 0) {
        // Allocated once and kept for later posts.
        if (!readBuffer_) readBuffer_.reset(new char[kPostReadBuffer]);
        while (left > 0) {
            const std::uint32_t want = std::min(left, kPostReadBuffer);
            std::uint32_t got = 0;
            while (got < want) {
                const ssize_t n = ::read(fd, readBuffer_.get() + got, want - got);
                // An interrupted read is retried. A short read keeps reading until want is reached
                // or the end of the file.
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) ThrowHttpError(HTTPCLIENT_ERR_READFILE_FAILED, errno);
                if (n == 0) break;
                got += static_cast<std::uint32_t>(n);
            }
            // The file ended before the size measured at the start, for example because it shrank
            // since then.
            if (got < want) ThrowHttpError(HTTPCLIENT_ERR_READ_UNEXPECTED_SIZE);
            WritePost(readBuffer_.get(), want, true);
            left -= want;
        }
    } else {
        WritePost(ctx.text.data() + ctx.textSent, left, true);
        ctx.textSent += left;
    }
    // This is the CRLF after the content that StartPost counted as 2 bytes for each part.
    if (ctx.multipart && stat_.CurrParamIsComplete()) WritePost(kCrLf, 2, false);
}

void CHttpClientT::BeginNextPart() {
    PostContext& ctx = *context_;
    // PostedCount doubles as the index of the next parameter to start.
    const std::size_t i = stat_.PostedCount();
    const CHttpClientMapT::Entry& e = params_.At(i);
    const bool isFile = e.flags & PARAM_FILE;
    const QString value = e.value.value_or(QString());
    std::string head =
        "--" + boundary_ + kCrLf + "Content-Disposition: form-data; name=\"" + Bytes(e.name);
    if (isFile)
        head += "\"; filename=\"" + Bytes(PartFileName(value)) +
                "\"\r\nContent-Type: " + ctx.mimes[i] + "\r\n\r\n";
    else
        head += "\"\r\n\r\n";
    WritePost(head.data(), head.size(), false);
    ctx.hasCurrent = true;
    ctx.current = i;
    ctx.text = isFile ? std::string() : Bytes(value);
    ctx.textSent = 0;
    stat_.StartEntry(e.name, ctx.sizes[i], isFile, value);
    // An empty value is already complete, so SendCurrentSlice never runs for it, and its closing
    // CRLF goes out here.
    if (ctx.sizes[i] == 0) WritePost(kCrLf, 2, false);
}

std::unique_ptr<CHttpResponseT> CHttpClientT::StepMultipartPost(std::uint32_t nDesired) {
    // The message names the step as callers have always seen it.
    if (nDesired == 0)
        ThrowArgError("CHttpClientT::_ProceedUploadContext", "nDesired can not be zero.");
    // This is tested first, so the call after the one that writes the end line returns the
    // response.
    if (stat_.ActualPostedByte() == stat_.ActualTotalByte()) return ReleasePostResponse();
    if (context_->hasCurrent && !stat_.CurrParamIsComplete()) {
        SendCurrentSlice(nDesired);
    } else if (stat_.PostedCount() < stat_.TotalCount()) {
        BeginNextPart();
    } else {
        // For example, with no parameters the body is "\r\n--" + boundary + "--\r\n".
        const std::string end = (stat_.TotalCount() > 0 ? "--" : "\r\n--") + boundary_ + "--\r\n";
        WritePost(end.data(), end.size(), false);
    }
    return nullptr;
}

std::unique_ptr<CHttpResponseT> CHttpClientT::StepFormPost(std::uint32_t nDesired) {
    if (nDesired == 0)  // named as above
        ThrowArgError("CHttpClientT::_ProceedPostContext", "nDesired can not be zero.");
    PostContext& ctx = *context_;
    if (ctx.hasCurrent && !stat_.CurrParamIsComplete()) {
        SendCurrentSlice(nDesired);
        return nullptr;
    }
    if (stat_.PostedCount() < stat_.TotalCount()) {
        const std::size_t i = stat_.PostedCount();
        const CHttpClientMapT::Entry& e = params_.At(i);
        // "&" goes before every pair but the first, as StartPost counted.
        const std::string head = (i > 0 ? "&" : "") + EncodedName(e) + "=";
        WritePost(head.data(), head.size(), false);
        ctx.hasCurrent = true;
        ctx.current = i;
        // The value is sent already URL-encoded, so its size matches sizes[i].
        ctx.text = EncodedValue(e);
        ctx.textSent = 0;
        stat_.StartEntry(e.name, ctx.sizes[i], false, QString());
        return nullptr;
    }
    // A form body has no end line, so the call after the last value returns the response.
    return ReleasePostResponse();
}

void CHttpClientT::GetPostProgress(CHttpPostStatT& stat) const {
    // While a post with parameters reports none posted yet, the caller gets the record made at the
    // start, which names the first parameter.
    const bool untouched =
        context_ && stat_.IsActive() && stat_.TotalCount() > 0 && stat_.PostedCount() == 0;
    stat = untouched ? startStat_ : stat_;
}

bool CHttpClientT::AbortPost() {
    if (!context_) return false;
    context_.reset();
    stat_.Reset();
    startStat_.Reset();
    return true;
}

}  // namespace Quaro
