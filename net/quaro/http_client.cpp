#include "net/quaro/http_client.h"

#include <unistd.h>

#include <cerrno>
#include <new>
#include <vector>

#include "net/quaro/curl_stream.h"
#include "net/quaro/http_encoder.h"
#include "net/quaro/http_tool.h"
#include "net/quaro/http_url.h"

namespace Quaro {

// A running post: the request, the files it reads and where it stands.
struct CHttpClientT::PostContext {
    bool multipart = false;
    std::unique_ptr<CurlStream> stream;
    std::vector<int> files;          // per parameter; -1 for text or a file that did not open
    std::vector<std::string> mimes;  // per parameter; empty for text
    std::vector<std::uint64_t> sizes;
    bool hasCurrent = false;
    std::size_t current = 0;
    std::string text;  // the current text value's bytes
    std::size_t textSent = 0;

    ~PostContext() {
        for (int fd : files)
            if (fd >= 0) ::close(fd);
    }
};

namespace {

// Foreign exceptions leave a request operation as the client's own.
template <typename F>
auto Guarded(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const httpclientexceptionW&) {
        throw;
    } catch (const std::bad_alloc&) {
        ThrowHttpError(HTTPCLIENT_ERR_OUT_OF_MEMORY);
    } catch (const std::exception&) {
        ThrowHttpError(HTTPCLIENT_ERR_STD_EXCEPTION);
    } catch (...) {
        ThrowHttpError(HTTPCLIENT_ERR_UNEXPECTED_ERROR);
    }
}

void CheckText(const QString& text, const char* where, const char* nullFault,
               const char* emptyFault) {
    if (text.isNull()) ThrowArgError(where, nullFault);
    if (text.isEmpty()) ThrowArgError(where, emptyFault);
}

constexpr char kCrLf[] = "\r\n";

}  // namespace

CHttpClientT::CHttpClientT() : CHttpClientT(kiv::NetOptions::FromSettings()) {}

CHttpClientT::CHttpClientT(const kiv::NetOptions& options) : options_(options) {
    Guid guid;
    boundary_ = NewGuid(&guid) ? FormatBoundary(guid) : std::string(kFixedBoundary);
    uploadContentType_ = std::string(kMultipartContentTypePrefix) + boundary_;
}

CHttpClientT::~CHttpClientT() = default;

void CHttpClientT::AddHeader(const QString& name, const QString& value) {
    CheckText(name, "CHttpClientT::AddHeader", "szName can not be NULL.",
              "szName can not be an empty string.");
    CheckText(value, "CHttpClientT::AddHeader", "szValue can not be NULL.",
              "szValue can not be an empty string.");
    headers_.Add(name, value);
}

void CHttpClientT::SetHeader(const QString& name, const QString& value) {
    CheckText(name, "CHttpClientT::SetHeader", "szName can not be NULL.",
              "szName can not be an empty string.");
    CheckText(value, "CHttpClientT::SetHeader", "szValue can not be NULL.",
              "szValue can not be an empty string.");
    headers_.Set(name, value);
}

void CHttpClientT::RemoveHeader(const QString& name, std::size_t index) {
    CheckText(name, "CHttpClientT::RemoveHeader", "szName can not be NULL.",
              "szName can not be an empty string.");
    headers_.Remove(name, index);
}

void CHttpClientT::RemoveAllHeader(const QString& name) {
    CheckText(name, "CHttpClientT::RemoveAllHeader", "szName can not be NULL.",
              "szName can not be an empty string.");
    headers_.RemoveAll(name);
}

void CHttpClientT::ClearHeader() { headers_.Clear(); }

void CHttpClientT::RefuseWhileActive(const char* method) const {
    if (context_)
        ThrowArgError(method,
                      "It is not allowed to call this method if the POST context is active.");
}

void CHttpClientT::AddParam(const QString& name, const std::optional<QString>& value,
                            unsigned flags) {
    RefuseWhileActive("CHttpClientT::AddParam");
    if (name.isNull()) ThrowArgError("CHttpClientT::AddParam", "szName can not be NULL.");
    params_.Add(name, value, flags);
}

void CHttpClientT::SetParam(const QString& name, const std::optional<QString>& value,
                            unsigned flags) {
    RefuseWhileActive("CHttpClientT::SetParam");
    if (name.isNull()) ThrowArgError("CHttpClientT::SetParam", "szName can not be NULL.");
    params_.Set(name, value, flags);
}

void CHttpClientT::RemoveParam(const QString& name, std::size_t index) {
    RefuseWhileActive("CHttpClientT::RemoveParam");
    if (name.isNull()) ThrowArgError("CHttpClientT::RemoveParam", "szName can not be NULL.");
    params_.Remove(name, index);
}

void CHttpClientT::RemoveAllParam(const QString& name) {
    RefuseWhileActive("CHttpClientT::RemoveAllParam");
    if (name.isNull()) ThrowArgError("CHttpClientT::RemoveAllParam", "szName can not be NULL.");
    params_.RemoveAll(name);
}

void CHttpClientT::ClearParam() {
    RefuseWhileActive("CHttpClientT::ClearParam");
    params_.Clear();
}

void CHttpClientT::SetUseUtf8(bool useUtf8) {
    RefuseWhileActive("CHttpClientT::SetUseUtf8");
    useUtf8_ = useUtf8;
}

void CHttpClientT::SetAnsiCodePage(unsigned codePage) {
    RefuseWhileActive("CHttpClientT::SetAnsiCodePage");
    if (codePage == 65001 || codePage == 65000)
        ThrowArgError("CHttpClientT::SetAnsiCodePage",
                      "CP_UTF8 and CP_UTF7 can not be used for the nAnsiCodePage parameter.");
    codePage_ = codePage;
}

void CHttpClientT::SetProxyAccount(const std::optional<QString>& user,
                                   const std::optional<QString>& password) {
    if (!user || user->isNull()) {
        proxyUser_.reset();
        proxyPassword_.reset();
        return;
    }
    if (user->isEmpty())
        ThrowArgError("CHttpClientT::SetProxyAccount", "szUserName can not be an empty string.");
    if (!password || password->isNull())
        ThrowArgError("CHttpClientT::SetProxyAccount", "szPassword can not be NULL.");
    if (password->isEmpty())
        ThrowArgError("CHttpClientT::SetProxyAccount", "szPassword can not be an empty string.");
    proxyUser_ = *user;
    proxyPassword_ = *password;
}

std::string CHttpClientT::Bytes(const QString& text) const {
    return CHttpEncoderW::ToBytes(text, useUtf8_, codePage_);
}

std::string CHttpClientT::EncodedName(const CHttpClientMapT::Entry& e) const {
    return (e.flags & PARAM_NAME_ENCODED) ? Bytes(e.name)
                                          : CHttpEncoderW::UrlEncodeW(e.name, useUtf8_, codePage_);
}

std::string CHttpClientT::EncodedValue(const CHttpClientMapT::Entry& e) const {
    const QString value = e.value.value_or(QString());
    return (e.flags & PARAM_VALUE_ENCODED) ? Bytes(value)
                                           : CHttpEncoderW::UrlEncodeW(value, useUtf8_, codePage_);
}

QString CHttpClientT::MakeGetUrl(const QString& url) const {
    const HttpUrlParts p = CHttpUrlAnalyzerT::Analyze(url);
    if (params_.Empty()) return url;
    std::string query;
    for (std::size_t i = 0; i < params_.Size(); ++i) {
        if (i > 0) query += '&';
        query += EncodedName(params_.At(i)) + '=' + EncodedValue(params_.At(i));
    }
    QString out = p.scheme + QStringLiteral("://") + p.authority +
                  (p.path.isEmpty() ? QStringLiteral("/") : p.path);
    if (p.hasQuery)
        out += '?' + p.query + '&';
    else
        out += '?';
    out += QString::fromStdString(query);
    if (p.hasFragment) out += '#' + p.fragment;
    return out;
}

std::unique_ptr<CurlStream> CHttpClientT::OpenRequest(const QString& url, const char* verb,
                                                      bool useCache, const QString& referrer,
                                                      const QString& user, const QString& password,
                                                      const std::string& contentType,
                                                      std::uint64_t bodyLength) {
    const HttpUrlParts p = CHttpUrlAnalyzerT::Analyze(url);
    CurlRequest r;
    // The request goes where the URL says; TLS exactly when the scheme is HTTPS.
    r.url = (p.secure ? std::string("https://") : std::string("http://")) + p.host.toStdString() +
            ':' + std::to_string(p.port) + p.ObjectName().toStdString();
    r.method = verb;
    const std::uint32_t flags = RequestFlags(useCache, p.secure);
    if (flags & INTERNET_FLAG_PRAGMA_NOCACHE) {
        r.headers.push_back("Pragma: no-cache");
        r.headers.push_back("Cache-Control: no-cache");
    }
    for (std::size_t i = 0; i < headers_.Size(); ++i) {
        const auto& h = headers_.At(i);
        r.headers.push_back(CHttpEncoderW::AnsiEncode(h.name, codePage_) + ": " +
                            CHttpEncoderW::AnsiEncode(h.value.value_or(QString()), codePage_));
    }
    if (!contentType.empty()) r.headers.push_back("Content-Type: " + contentType);
    r.bodyLength = bodyLength;
    r.userAgent = userAgent_.isNull() ? std::string(kDefaultUserAgent)
                                      : CHttpEncoderW::AnsiEncode(userAgent_, codePage_);
    r.accessType = accessType_;
    r.proxy = proxy_.toStdString();
    r.proxyBypass = proxyBypass_.toStdString();
    if (proxyUser_ && proxyPassword_ && !proxyUser_->isEmpty() && !proxyPassword_->isEmpty()) {
        r.proxyUser = proxyUser_->toStdString();
        r.proxyPassword = proxyPassword_->toStdString();
    }
    r.user = user.toStdString();
    r.password = password.toStdString();
    r.referrer = CHttpEncoderW::AnsiEncode(referrer, codePage_);
    r.options = options_;
    auto stream = std::make_unique<CurlStream>(r);
    if (!stream->Valid()) ThrowHttpError(HTTPCLIENT_ERR_HTTPOPENREQUEST_FAILED);
    return stream;
}

std::unique_ptr<CHttpResponseT> CHttpClientT::SendGet(const QString& url, bool useCache,
                                                      const QString& referrer, const QString& user,
                                                      const QString& password) {
    return Guarded([&] {
        AbortPost();
        auto stream = OpenRequest(MakeGetUrl(url), "GET", useCache, referrer, user, password,
                                  std::string(), 0);
        if (!stream->Begin() || !stream->FinishRequest())
            ThrowHttpError(HTTPCLIENT_ERR_HTTPSENDREQUEST_FAILED);
        return std::make_unique<CHttpResponseT>(std::move(stream));
    });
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
    AbortPost();
    auto ctx = std::make_unique<PostContext>();
    ctx->multipart = multipart;
    const std::size_t count = params_.Size();
    ctx->files.assign(count, -1);
    ctx->mimes.assign(count, std::string());
    ctx->sizes.assign(count, 0);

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
            const std::uint64_t part = bl + 4 + 72 + Bytes(e.name).size() + Bytes(path).size() +
                                       ctx->mimes[i].size() + size + 2;
            actualTotal = CheckedAdd32(actualTotal, part);
            total = CheckedAdd32(total, size);
            files = CheckedAdd32(files, 1);
        } else if (multipart) {
            const std::uint64_t size = Bytes(e.value.value_or(QString())).size();
            ctx->sizes[i] = size;
            actualTotal = CheckedAdd32(actualTotal, bl + 4 + 43 + Bytes(e.name).size() + size + 2);
            total = CheckedAdd32(total, size);
        } else {
            const std::uint64_t size = EncodedValue(e).size();
            ctx->sizes[i] = size;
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
    ctx->stream = OpenRequest(url, "POST", useCache, referrer, user, password, type, actualTotal);
    if (!ctx->stream->Begin()) ThrowHttpError(HTTPCLIENT_ERR_HTTPSENDREQUESTEX_FAILED);

    stat_._Start(actualTotal, total, static_cast<std::uint32_t>(count), files);
    startStat_ = stat_;
    if (count > 0) {
        const auto& first = params_.At(0);
        const bool isFile = multipart && (first.flags & PARAM_FILE);
        startStat_._NameCurrent(first.name, static_cast<std::uint32_t>(ctx->sizes[0]), isFile,
                                first.value.value_or(QString()));
    }
    context_ = std::move(ctx);
}

void CHttpClientT::_WritePost(const char* data, std::size_t n, bool valueBytes) {
    // Counted only once the bytes are out, but checked before they go.
    CHttpPostStatT next = stat_;
    next._TestAddActualPostedBytes(n);
    if (valueBytes) next._TestAddPostedBytes(n);
    if (!context_->stream->Write(data, n)) ThrowHttpError(HTTPCLIENT_ERR_INTERNETWRITEFILE_FAILED);
    stat_ = next;
}

std::unique_ptr<CHttpResponseT> CHttpClientT::_ReleasePostResponse() {
    if (!context_->stream->FinishRequest()) ThrowHttpError(HTTPCLIENT_ERR_HTTPENDREQUEST_FAILED);
    auto response = std::make_unique<CHttpResponseT>(std::move(context_->stream));
    context_.reset();
    stat_._Reset();
    return response;
}

std::unique_ptr<CHttpResponseT> CHttpClientT::StepPost(std::uint32_t nDesired) {
    if (!context_) ThrowHttpError(HTTPCLIENT_ERR_POST_NOT_STARTED);
    try {
        return Guarded([&] {
            return context_->multipart ? _ProceedUploadContext(nDesired)
                                       : _ProceedPostContext(nDesired);
        });
    } catch (...) {
        AbortPost();
        throw;
    }
}

void CHttpClientT::SendCurrentSlice(std::uint32_t nDesired) {
    PostContext& ctx = *context_;
    std::uint32_t left = std::min(nDesired, stat_.CurrParamRemainByte());
    const int fd = ctx.files[ctx.current];
    if (fd >= 0) {
        if (!readBuffer_) readBuffer_.reset(new char[kPostReadBuffer]);
        while (left > 0) {
            const std::uint32_t want = std::min(left, kPostReadBuffer);
            std::uint32_t got = 0;
            while (got < want) {
                const ssize_t n = ::read(fd, readBuffer_.get() + got, want - got);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) ThrowHttpError(HTTPCLIENT_ERR_READFILE_FAILED, errno);
                if (n == 0) break;
                got += static_cast<std::uint32_t>(n);
            }
            if (got < want) ThrowHttpError(HTTPCLIENT_ERR_READ_UNEXPECTED_SIZE);
            _WritePost(readBuffer_.get(), want, true);
            left -= want;
        }
    } else {
        _WritePost(ctx.text.data() + ctx.textSent, left, true);
        ctx.textSent += left;
    }
    if (ctx.multipart && stat_.CurrParamIsComplete()) _WritePost(kCrLf, 2, false);
}

void CHttpClientT::BeginNextPart() {
    PostContext& ctx = *context_;
    const std::size_t i = stat_.PostedCount();
    const CHttpClientMapT::Entry& e = params_.At(i);
    const bool isFile = e.flags & PARAM_FILE;
    const QString value = e.value.value_or(QString());
    std::string head =
        "--" + boundary_ + kCrLf + "Content-Disposition: form-data; name=\"" + Bytes(e.name);
    if (isFile)
        head +=
            "\"; filename=\"" + Bytes(value) + "\"\r\nContent-Type: " + ctx.mimes[i] + "\r\n\r\n";
    else
        head += "\"\r\n\r\n";
    _WritePost(head.data(), head.size(), false);
    ctx.hasCurrent = true;
    ctx.current = i;
    ctx.text = isFile ? std::string() : Bytes(value);
    ctx.textSent = 0;
    stat_._TestStartNewEntry(e.name, ctx.sizes[i], isFile, value);
    if (ctx.sizes[i] == 0) _WritePost(kCrLf, 2, false);
}

std::unique_ptr<CHttpResponseT> CHttpClientT::_ProceedUploadContext(std::uint32_t nDesired) {
    if (nDesired == 0)
        ThrowArgError("CHttpClientT::_ProceedUploadContext", "nDesired can not be zero.");
    if (stat_.ActualPostedByte() == stat_.ActualTotalByte()) return _ReleasePostResponse();
    if (context_->hasCurrent && !stat_.CurrParamIsComplete()) {
        SendCurrentSlice(nDesired);
    } else if (stat_.PostedCount() < stat_.TotalCount()) {
        BeginNextPart();
    } else {
        const std::string end = (stat_.TotalCount() > 0 ? "--" : "\r\n--") + boundary_ + "--\r\n";
        _WritePost(end.data(), end.size(), false);
    }
    return nullptr;
}

std::unique_ptr<CHttpResponseT> CHttpClientT::_ProceedPostContext(std::uint32_t nDesired) {
    if (nDesired == 0)
        ThrowArgError("CHttpClientT::_ProceedPostContext", "nDesired can not be zero.");
    PostContext& ctx = *context_;
    if (ctx.hasCurrent && !stat_.CurrParamIsComplete()) {
        SendCurrentSlice(nDesired);
        return nullptr;
    }
    if (stat_.PostedCount() < stat_.TotalCount()) {
        const std::size_t i = stat_.PostedCount();
        const CHttpClientMapT::Entry& e = params_.At(i);
        const std::string head = (i > 0 ? "&" : "") + EncodedName(e) + "=";
        _WritePost(head.data(), head.size(), false);
        ctx.hasCurrent = true;
        ctx.current = i;
        ctx.text = EncodedValue(e);
        ctx.textSent = 0;
        stat_._TestStartNewEntry(e.name, ctx.sizes[i], false, QString());
        return nullptr;
    }
    return _ReleasePostResponse();
}

void CHttpClientT::GetPostProgress(CHttpPostStatT& stat) const {
    const bool untouched =
        context_ && stat_.IsActive() && stat_.TotalCount() > 0 && stat_.PostedCount() == 0;
    stat = untouched ? startStat_ : stat_;
}

bool CHttpClientT::AbortPost() {
    if (!context_) return false;
    context_.reset();
    stat_._Reset();
    startStat_._Reset();
    return true;
}

}  // namespace Quaro
