#include "net/curl_common.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <mutex>

namespace kiv::netdetail {
namespace {

// Adds the configured bundle to the store libcurl already filled with the
// system roots, so the bundle extends trust instead of replacing it.
CURLcode AddExtraRoots(CURL*, void* sslCtx, void* userData) {
    const auto* path = static_cast<const std::string*>(userData);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslCtx));
    if (store && !path->empty()) X509_STORE_load_file(store, path->c_str());
    return CURLE_OK;
}

long ToSecondsCeil(std::chrono::milliseconds ms) {
    const long s = static_cast<long>((ms.count() + 999) / 1000);
    return s < 1 ? 1 : s;
}

}  // namespace

void EnsureCurlGlobal() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

CurlEasy::CurlEasy() {
    EnsureCurlGlobal();
    h_ = curl_easy_init();
    if (h_) curl_easy_setopt(h_, CURLOPT_NOSIGNAL, 1L);
}

CurlEasy::~CurlEasy() {
    if (h_) curl_easy_cleanup(h_);
}

void CurlEasy::ApplyCommon(const NetOptions& options, std::chrono::milliseconds defaultConnect) {
    curl_easy_setopt(h_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h_, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caBundle.isEmpty()) {
        caBundle_ = options.caBundle.toStdString();
        // A cached store would carry our extra roots into unrelated transfers.
        curl_easy_setopt(h_, CURLOPT_CA_CACHE_TIMEOUT, 0L);
        curl_easy_setopt(h_, CURLOPT_SSL_CTX_FUNCTION, &AddExtraRoots);
        curl_easy_setopt(h_, CURLOPT_SSL_CTX_DATA, &caBundle_);
    }
    const auto connect =
        options.connectTimeout.count() > 0 ? options.connectTimeout : defaultConnect;
    if (connect.count() > 0)
        curl_easy_setopt(h_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect.count()));
    if (options.stallTimeout.count() > 0) {
        curl_easy_setopt(h_, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h_, CURLOPT_LOW_SPEED_TIME, ToSecondsCeil(options.stallTimeout));
    }
}

void CurlEasy::RestrictToHttp() {
    curl_easy_setopt(h_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
}

size_t ByteCollector::Write(char* data, size_t size, size_t n, void* self) {
    auto* c = static_cast<ByteCollector*>(self);
    const size_t total = size * n;
    if (c->cap == std::string::npos) {
        c->bytes.append(data, total);
        return total;
    }
    const size_t room = c->cap - c->bytes.size();
    const size_t take = total < room ? total : room;
    c->bytes.append(data, take);
    // Returning short ends the transfer: nothing past the cap is wanted.
    return c->bytes.size() >= c->cap ? take : total;
}

long ResponseCode(CURL* h) {
    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

}  // namespace kiv::netdetail
