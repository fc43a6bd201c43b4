/*
 * Implements the request side of CHttpClientT over CurlStream. Setters for headers, parameters,
 * encoding and the proxy account check their arguments and report bad ones through ThrowArgError;
 * parameter and encoding setters are also refused while context_ is set. MakeGetUrl adds the
 * parameters to a GET URL. OpenRequest turns the URL, headers, proxy setup and NetOptions into a
 * CurlRequest and opens a CurlStream. SendGet runs both inside Guarded and hands the stream to a
 * CHttpResponseT once the reply head has arrived.
 */
#include "net/quaro/http_client.h"

#include "net/quaro/curl_stream.h"
#include "net/quaro/http_client_internal.h"
#include "net/quaro/http_encoder.h"
#include "net/quaro/http_tool.h"
#include "net/quaro/http_url.h"

namespace Quaro {

namespace {

// A null text is also empty, so the null test comes first to give the null message.
void CheckText(const QString& text, const char* where, const char* nullFault,
               const char* emptyFault) {
    if (text.isNull()) ThrowArgError(where, nullFault);
    if (text.isEmpty()) ThrowArgError(where, emptyFault);
}

}  // namespace

CHttpClientT::CHttpClientT() : CHttpClientT(kiv::NetOptions::FromSettings()) {}

CHttpClientT::CHttpClientT(const kiv::NetOptions& options) : options_(options) {
    Guid guid;
    // Each client gets its own multipart boundary from a new GUID; kFixedBoundary is used only
    // when no GUID can be made.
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

// Only the parameter and encoding setters call this; header edits and the proxy account may change
// while a POST context is active.
void CHttpClientT::RefuseWhileActive(const char* method) const {
    if (context_)
        ThrowArgError(method,
                      "It is not allowed to call this method if the POST context is active.");
}

void CHttpClientT::AddParam(const QString& name, const std::optional<QString>& value,
                            unsigned flags) {
    RefuseWhileActive("CHttpClientT::AddParam");
    // Only a null name is refused; empty names and absent values are accepted.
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
    // Rejects the two code pages the message names, so codePage_ never holds either of them.
    if (codePage == 65001 || codePage == 65000)
        ThrowArgError("CHttpClientT::SetAnsiCodePage",
                      "CP_UTF8 and CP_UTF7 can not be used for the nAnsiCodePage parameter.");
    codePage_ = codePage;
}

void CHttpClientT::SetProxyAccount(const std::optional<QString>& user,
                                   const std::optional<QString>& password) {
    // A missing or null user name clears both parts of the account. Otherwise the user and the
    // password must both be non-empty.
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

// Converts text to bytes in the charset chosen by useUtf8_ and codePage_, with no URL escaping.
std::string CHttpClientT::Bytes(const QString& text) const {
    return CHttpEncoderW::ToBytes(text, useUtf8_, codePage_);
}

std::string CHttpClientT::EncodedName(const CHttpClientMapT::Entry& e) const {
    // PARAM_NAME_ENCODED marks a name as already escaped, so it is only converted to bytes;
    // otherwise it is URL-encoded.
    return (e.flags & PARAM_NAME_ENCODED) ? Bytes(e.name)
                                          : CHttpEncoderW::UrlEncodeW(e.name, useUtf8_, codePage_);
}

std::string CHttpClientT::EncodedValue(const CHttpClientMapT::Entry& e) const {
    // An absent value is written as an empty one, giving "name=".
    const QString value = e.value.value_or(QString());
    return (e.flags & PARAM_VALUE_ENCODED) ? Bytes(value)
                                           : CHttpEncoderW::UrlEncodeW(value, useUtf8_, codePage_);
}

QString CHttpClientT::MakeGetUrl(const QString& url) const {
    const HttpUrlParts p = CHttpUrlAnalyzerT::Analyze(url);
    // Analyze runs even when there is nothing to add; the URL then comes back untouched.
    if (params_.Empty()) return url;
    std::string query;
    for (std::size_t i = 0; i < params_.Size(); ++i) {
        if (i > 0) query += '&';
        query += EncodedName(params_.At(i)) + '=' + EncodedValue(params_.At(i));
    }
    // Example: a URL with query a=1 and fragment f, plus parameter b=2, ends in "?a=1&b=2#f". An
    // empty path becomes "/".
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
    // The URL is rebuilt from the analysed parts with the port always written out, so the request
    // goes to exactly the host and port Analyze produced.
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
        // Header names and values go through the configured code page, while parameters may use
        // UTF-8.
        r.headers.push_back(CHttpEncoderW::AnsiEncode(h.name, codePage_) + ": " +
                            CHttpEncoderW::AnsiEncode(h.value.value_or(QString()), codePage_));
    }
    // Content-Type comes after the caller's headers.
    if (!contentType.empty()) r.headers.push_back("Content-Type: " + contentType);
    r.bodyLength = bodyLength;
    // Only a null user agent selects kDefaultUserAgent.
    r.userAgent = userAgent_.isNull() ? std::string(kDefaultUserAgent)
                                      : CHttpEncoderW::AnsiEncode(userAgent_, codePage_);
    r.accessType = accessType_;
    r.proxy = proxy_.toStdString();
    r.proxyBypass = proxyBypass_.toStdString();
    // Proxy credentials go out only when both are set and non-empty, which SetProxyAccount already
    // ensures.
    if (proxyUser_ && proxyPassword_ && !proxyUser_->isEmpty() && !proxyPassword_->isEmpty()) {
        r.proxyUser = proxyUser_->toStdString();
        r.proxyPassword = proxyPassword_->toStdString();
    }
    // An empty user leaves server auth off, since CurlStream sets credentials only for a non-empty
    // user.
    r.user = user.toStdString();
    r.password = password.toStdString();
    r.referrer = CHttpEncoderW::AnsiEncode(referrer, codePage_);
    r.options = options_;
    auto stream = std::make_unique<CurlStream>(r);
    // A stream whose curl handles could not be made turns into an
    // HTTPCLIENT_ERR_HTTPOPENREQUEST_FAILED error.
    if (!stream->Valid()) ThrowHttpError(HTTPCLIENT_ERR_HTTPOPENREQUEST_FAILED);
    return stream;
}

std::unique_ptr<CHttpResponseT> CHttpClientT::SendGet(const QString& url, bool useCache,
                                                      const QString& referrer, const QString& user,
                                                      const QString& password) {
    return Guarded([&] {
        // Any pending POST context is ended before the GET is opened.
        AbortPost();
        auto stream = OpenRequest(MakeGetUrl(url), "GET", useCache, referrer, user, password,
                                  std::string(), 0);
        // Both steps must succeed: Begin sends the request and FinishRequest waits for the final
        // reply head, so status and headers are known by then.
        if (!stream->Begin() || !stream->FinishRequest())
            ThrowHttpError(HTTPCLIENT_ERR_HTTPSENDREQUEST_FAILED);
        // The response takes over the stream and, with it, the unread body.
        return std::make_unique<CHttpResponseT>(std::move(stream));
    });
}

}  // namespace Quaro
