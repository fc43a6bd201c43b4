#pragma once
// Splits a request URL into the parts a connection needs.

#include <QString>

#include <cstdint>

namespace Quaro {

struct HttpUrlParts {
    QString scheme;
    QString authority;  // as written: host and port
    QString host;
    std::uint16_t port = 80;
    bool secure = false;  // scheme HTTPS, in any case
    QString path;         // empty when the URL had none
    bool hasQuery = false;
    QString query;
    bool hasFragment = false;
    QString fragment;

    // Path (or "/") plus "?" and the query: what the request line names.
    QString ObjectName() const;
};

class CHttpUrlAnalyzerT {
public:
    // 103 without a host, 107 for a port that is not 1 to 5 digits up to
    // 65535 (or is 0, which would silently mean the default).
    static HttpUrlParts Analyze(const QString& url);
};

}  // namespace Quaro
