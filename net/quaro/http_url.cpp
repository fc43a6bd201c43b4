/*
 * Parses a URL by hand in a fixed order: the scheme before "://", the authority up to the first
 * '/', '?' or '#', the host and port from the part after the last '@', then the fragment, the
 * query and what remains as the path. Each malformed piece throws, so no partly filled result is
 * returned.
 */
#include "net/quaro/http_url.h"

#include "net/quaro/http_exception.h"

namespace Quaro {

QString HttpUrlParts::ObjectName() const {
    // For example an empty path with query "a=1" gives "/?a=1"; the '?' is added whenever hasQuery
    // is set, even for an empty query.
    QString object = path.isEmpty() ? QStringLiteral("/") : path;
    if (hasQuery) object += '?' + query;
    return object;
}

HttpUrlParts CHttpUrlAnalyzerT::Analyze(const QString& url) {
    if (url.isNull()) ThrowArgError("CHttpUrlAnalyzerT::Analyze", "szUrl can not be NULL.");
    HttpUrlParts p;
    QString rest = url.trimmed();
    const qsizetype schemeEnd = rest.indexOf(QLatin1String("://"));
    // Rejects both a missing "://" (-1) and an empty scheme (0).
    if (schemeEnd <= 0) ThrowHttpError(HTTPCLIENT_ERR_INVALID_URL);
    p.scheme = rest.left(schemeEnd);
    rest = rest.mid(schemeEnd + 3);
    p.secure = p.scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;

    qsizetype authEnd = rest.size();
    for (QChar stop : {QChar('/'), QChar('?'), QChar('#')}) {
        const qsizetype at = rest.indexOf(stop);
        if (at >= 0 && at < authEnd) authEnd = at;
    }
    p.authority = rest.left(authEnd);
    rest = rest.mid(authEnd);

    // With no '@', lastIndexOf gives -1 and the whole authority is kept.
    QString hostPort = p.authority.mid(p.authority.lastIndexOf('@') + 1);
    QString portText;
    bool hasPort = false;
    // A bracketed IPv6 literal keeps its brackets, and only a colon right after ']' starts a port.
    if (hostPort.startsWith('[')) {
        const qsizetype close = hostPort.indexOf(']');
        if (close < 0) ThrowHttpError(HTTPCLIENT_ERR_INVALID_URL);
        p.host = hostPort.left(close + 1);
        const QString after = hostPort.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(':')) ThrowHttpError(HTTPCLIENT_ERR_INVALID_PORT);
            hasPort = true;
            portText = after.mid(1);
        }
    } else {
        const qsizetype colon = hostPort.indexOf(':');
        p.host = colon < 0 ? hostPort : hostPort.left(colon);
        if (colon >= 0) {
            hasPort = true;
            portText = hostPort.mid(colon + 1);
        }
    }
    if (p.host.isEmpty()) ThrowHttpError(HTTPCLIENT_ERR_INVALID_URL);

    p.port = p.secure ? 443 : 80;
    if (hasPort) {
        // A limit of five digits keeps toUInt in range before the bounds check; "8080" gives 8080,
        // while "70000", "0" and an empty port after ':' throw.
        bool digits = !portText.isEmpty() && portText.size() <= 5;
        for (QChar c : portText) digits = digits && c >= '0' && c <= '9';
        const uint value = digits ? portText.toUInt() : 0;
        if (!digits || value == 0 || value > 65535) ThrowHttpError(HTTPCLIENT_ERR_INVALID_PORT);
        p.port = static_cast<std::uint16_t>(value);
    }

    // The fragment is cut off first, so in "/p?q#f?x" the query is "q" and the fragment is "f?x".
    const qsizetype hash = rest.indexOf('#');
    if (hash >= 0) {
        p.hasFragment = true;
        p.fragment = rest.mid(hash + 1);
        rest = rest.left(hash);
    }
    const qsizetype question = rest.indexOf('?');
    if (question >= 0) {
        p.hasQuery = true;
        p.query = rest.mid(question + 1);
        rest = rest.left(question);
    }
    p.path = rest;
    return p;
}

}  // namespace Quaro
