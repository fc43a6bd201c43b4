#pragma once
// One HTTP request on a libcurl multi handle, driven step by step by the
// caller instead of running to the end: the body goes out only as fast as
// Write hands it over (the read callback pauses in between), and the reply
// is read as the caller asks for it (the write callback pauses when the
// caller lags). Every blocking step ends after the stall time-out.

#include "net/net_options.h"

#include <QString>
#include <QStringList>

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Quaro {

struct CurlRequest {
    std::string url;  // scheme://authority/object
    std::string method;
    std::vector<std::string> headers;  // "Name: value"
    std::uint64_t bodyLength = 0;
    std::string userAgent;
    int accessType = 0;  // 0 preconfigured, 1 direct, 3 named proxy
    std::string proxy, proxyBypass, proxyUser, proxyPassword;
    std::string user, password;  // server account
    std::string referrer;
    kiv::NetOptions options;
};

class CurlStream {
public:
    explicit CurlStream(const CurlRequest& request);
    ~CurlStream();
    CurlStream(const CurlStream&) = delete;
    CurlStream& operator=(const CurlStream&) = delete;

    bool Valid() const { return easy_ && multi_; }
    // Connects and sends the request head: done when the server side is
    // ready for body bytes, or the reply came back already.
    bool Begin();
    // Hands n body bytes to libcurl and waits until it has taken them all.
    bool Write(const char* data, std::size_t n);
    // Waits for the head of the final reply.
    bool FinishRequest();
    // Up to n body bytes; 0 at the end, -1 on failure.
    long long Read(char* data, std::size_t n);

    long Status() const { return status_; }
    const QString& StatusText() const { return statusText_; }
    const std::vector<std::pair<QString, QString>>& Headers() const { return headers_; }

private:
    static size_t OnRead(char* buf, size_t size, size_t n, void* self);
    static size_t OnWrite(char* buf, size_t size, size_t n, void* self);
    static size_t OnHeader(char* buf, size_t size, size_t n, void* self);
    void AddHeader(const QString& line);  // "Name: value"; other lines are dropped

    bool Drive(const std::function<bool()>& until, std::chrono::milliseconds stall);
    void Perform();
    void UpdatePause();

    CURL* easy_ = nullptr;
    CURLM* multi_ = nullptr;
    curl_slist* headerList_ = nullptr;
    CurlRequest request_;
    std::string caBundle_;
    bool added_ = false;

    const char* pending_ = nullptr;
    std::size_t pendingLeft_ = 0;
    bool bodyAsked_ = false;
    bool sendPaused_ = false;
    bool recvPaused_ = false;
    std::string body_;
    std::size_t bodyRead_ = 0;

    std::uint64_t activity_ = 0;  // rises with every byte that moves
    bool ready_ = false;          // connected, TLS done
    bool atStatusLine_ = true;    // the next header line starts a reply head
    bool headersDone_ = false;
    bool done_ = false;
    CURLcode result_ = CURLE_OK;
    bool failed_ = false;

    long status_ = 0;
    QString statusText_;
    std::vector<std::pair<QString, QString>> headers_;
};

}  // namespace Quaro
