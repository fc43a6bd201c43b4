#pragma once
// The HTTP client: GET with parameters in the URL, a form POST, and a
// multipart POST that uploads files, both posts sent slice by slice so that
// the caller can show progress and stop between slices. Every failure throws
// httpclientexceptionW.
//
//   CHttpClientT client;
//   client.AddParam("file", path, PARAM_FILE);
//   client.StartMultipartPost(url, false);
//   std::unique_ptr<CHttpResponseT> r;
//   while (!(r = client.StepPost(1024))) { /* GetPostProgress, AbortPost */ }

#include "net/net_options.h"
#include "net/quaro/http_exception.h"
#include "net/quaro/http_map.h"
#include "net/quaro/http_post_stat.h"
#include "net/quaro/http_response.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Quaro {

enum ParamFlags : unsigned {
    PARAM_FILE = 1,           // the value is the path of a file to upload
    PARAM_NAME_ENCODED = 2,   // the name is URL-encoded already
    PARAM_VALUE_ENCODED = 4,  // the value is URL-encoded already
};

// How requests find the network, as the system's proxy settings knew it.
enum AccessType : int {
    ACCESS_PRECONFIG = 0,  // the environment's proxy settings
    ACCESS_DIRECT = 1,
    ACCESS_PROXY = 3,  // the proxy given with SetProxy
};

constexpr std::uint32_t kPostReadBuffer = 0xE000;  // 57,344 bytes of a file at a time
constexpr const char* kDefaultUserAgent = "Quaro HTTP Client Class";

class CurlStream;

class CHttpClientT {
public:
    // Options default to the service settings (extra CA bundle).
    CHttpClientT();
    explicit CHttpClientT(const kiv::NetOptions& options);
    ~CHttpClientT();
    CHttpClientT(const CHttpClientT&) = delete;
    CHttpClientT& operator=(const CHttpClientT&) = delete;

    // Headers sent with every request as "name: value".
    void AddHeader(const QString& name, const QString& value);
    void SetHeader(const QString& name, const QString& value);
    void RemoveHeader(const QString& name, std::size_t index = 0);
    void RemoveAllHeader(const QString& name);
    void ClearHeader();

    // Parameters; all refused while a post runs.
    void AddParam(const QString& name, const std::optional<QString>& value, unsigned flags = 0);
    void SetParam(const QString& name, const std::optional<QString>& value, unsigned flags = 0);
    void RemoveParam(const QString& name, std::size_t index = 0);
    void RemoveAllParam(const QString& name);
    void ClearParam();
    const CHttpClientMapT& Params() const { return params_; }

    void SetUseUtf8(bool useUtf8);
    bool GetUseUtf8() const { return useUtf8_; }
    // 0 is the local narrow encoding; UTF-8 and UTF-7 numbers are refused.
    void SetAnsiCodePage(unsigned codePage);
    unsigned GetAnsiCodePage() const { return codePage_; }
    // A file parameter that cannot be opened fails the post (603) instead of
    // going up empty.
    void SetStrictFileCheck(bool strict) { strictFileCheck_ = strict; }
    bool GetStrictFileCheck() const { return strictFileCheck_; }

    void SetUserAgent(const QString& userAgent) { userAgent_ = userAgent; }
    void SetAccessType(AccessType type) { accessType_ = type; }
    void SetProxy(const QString& proxy, const QString& bypass) {
        proxy_ = proxy;
        proxyBypass_ = bypass;
    }
    // A null user clears the account.
    void SetProxyAccount(const std::optional<QString>& user,
                         const std::optional<QString>& password);
    void SetNetOptions(const kiv::NetOptions& options) { options_ = options; }

    const std::string& Boundary() const { return boundary_; }
    const std::string& UploadContentType() const { return uploadContentType_; }

    // The URL with the parameters appended ("?" or "&", name=value joined by "&").
    QString MakeGetUrl(const QString& url) const;

    std::unique_ptr<CHttpResponseT> SendGet(const QString& url, bool useCache = false,
                                            const QString& referrer = QString(),
                                            const QString& user = QString(),
                                            const QString& password = QString());
    void StartFormPost(const QString& url, bool useCache = false,
                       const QString& referrer = QString(), const QString& user = QString(),
                       const QString& password = QString());
    void StartMultipartPost(const QString& url, bool useCache = false,
                            const QString& referrer = QString(), const QString& user = QString(),
                            const QString& password = QString());
    // Sends at most nDesired bytes of the current parameter (or one part head,
    // or the end line); the response once the request is complete, else null.
    std::unique_ptr<CHttpResponseT> StepPost(std::uint32_t nDesired);
    void GetPostProgress(CHttpPostStatT& stat) const;
    bool AbortPost();
    bool IsPostActive() const { return context_ != nullptr; }

private:
    struct PostContext;

    void RefuseWhileActive(const char* method) const;
    std::string Bytes(const QString& text) const;
    std::string EncodedName(const CHttpClientMapT::Entry& e) const;
    std::string EncodedValue(const CHttpClientMapT::Entry& e) const;
    std::unique_ptr<CurlStream> OpenRequest(const QString& url, const char* verb, bool useCache,
                                            const QString& referrer, const QString& user,
                                            const QString& password, const std::string& contentType,
                                            std::uint64_t bodyLength);
    // The sliced post (http_post.cpp).
    void StartPost(bool multipart, const QString& url, bool useCache, const QString& referrer,
                   const QString& user, const QString& password);
    void WritePost(const char* data, std::size_t n, bool valueBytes);
    std::unique_ptr<CHttpResponseT> ReleasePostResponse();
    std::unique_ptr<CHttpResponseT> StepFormPost(std::uint32_t nDesired);
    std::unique_ptr<CHttpResponseT> StepMultipartPost(std::uint32_t nDesired);
    void SendCurrentSlice(std::uint32_t nDesired);
    void BeginNextPart();

    kiv::NetOptions options_;
    CHttpClientMapT headers_;
    CHttpClientMapT params_;
    std::string boundary_;
    std::string uploadContentType_;
    bool useUtf8_ = false;
    unsigned codePage_ = 0;
    bool strictFileCheck_ = false;
    QString userAgent_;
    AccessType accessType_ = ACCESS_PRECONFIG;
    QString proxy_, proxyBypass_;
    std::optional<QString> proxyUser_, proxyPassword_;

    std::unique_ptr<PostContext> context_;
    std::unique_ptr<char[]> readBuffer_;  // allocated at the first file read, then kept
    CHttpPostStatT stat_;
    CHttpPostStatT startStat_;  // the record at the start, naming the first parameter
};

}  // namespace Quaro
