#pragma once
// What every libcurl transfer of this library shares: one global init,
// verified TLS with an optional extra CA bundle, and the time-outs.

#include "net/net_options.h"

#include <curl/curl.h>

#include <string>

namespace kiv::netdetail {

void EnsureCurlGlobal();

// An easy handle together with the strings it points at, which libcurl does
// not always copy (the CA bundle path is read in a callback).
class CurlEasy {
public:
    CurlEasy();
    ~CurlEasy();
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;

    CURL* get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

    // Verification on, plus options.caBundle; connect time-out (the given
    // fallback when options carry none) and the stall limit.
    void ApplyCommon(const NetOptions& options, std::chrono::milliseconds defaultConnect);
    // Only HTTP and HTTPS, for the stand-ins of the system HTTP stack.
    void RestrictToHttp();

private:
    CURL* h_ = nullptr;
    std::string caBundle_;
};

// Appends every chunk to a std::string (optionally capped).
struct ByteCollector {
    std::string bytes;
    std::size_t cap = std::string::npos;  // stop the transfer once this many arrived
    static size_t Write(char* data, size_t size, size_t n, void* self);
};

// The final response's status, 0 when none arrived.
long ResponseCode(CURL* h);

}  // namespace kiv::netdetail
