#pragma once
// How the transfer helpers and the HTTP client reach their servers: the extra
// CA bundle, the basic-auth pair and the time-outs. Tests fill one by hand;
// the program takes FromSettings().

#include <QString>

#include <chrono>

namespace kiv {

// No byte moving for this long ends a transfer; without it a server that
// accepts and never answers would hold the caller for ever.
constexpr std::chrono::milliseconds kDefaultStallTimeout{60'000};
// Connect time-out of the requests that had no figure of their own.
constexpr std::chrono::milliseconds kHttpConnectTimeout{60'000};

struct NetOptions {
    // Certificates and host names are always verified against the system
    // store; this file adds more trusted roots (empty: none).
    QString caBundle;
    // "user:password" that CurlGetText sends as basic auth.
    QString basicAuth;
    // 0 keeps each helper's own connect time-out.
    std::chrono::milliseconds connectTimeout{0};
    std::chrono::milliseconds stallTimeout{kDefaultStallTimeout};

    // CA bundle and basic-auth pair from the service settings.
    static NetOptions FromSettings();
};

}  // namespace kiv
