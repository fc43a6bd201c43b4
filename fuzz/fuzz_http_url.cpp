// Request URLs of any shape. Analysis either refuses with the URL or port
// error or gives parts that hold together, and the GET URL built from them
// (a parameter appended) analyses to the same place.

#include "fuzz/fuzz_support.h"
#include "net/quaro/http_client.h"
#include "net/quaro/http_encoder.h"
#include "net/quaro/http_url.h"

#include <cstddef>
#include <cstdint>

using kiv::fuzz::Require;
using namespace Quaro;

namespace {

bool Analyze(const QString& url, HttpUrlParts* out) {
    try {
        *out = CHttpUrlAnalyzerT::Analyze(url);
        return true;
    } catch (const httpclientexceptionW& e) {
        Require(e.ErrorCode() == HTTPCLIENT_ERR_INVALID_URL ||
                    e.ErrorCode() == HTTPCLIENT_ERR_INVALID_PORT,
                "a bad URL is refused as a bad URL or port");
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;  // a null text is an argument error, not a URL
    kiv::fuzz::QuietOnce();
    const QString url = QString::fromUtf8(kiv::fuzz::Bytes(data, size));
    HttpUrlParts p;
    if (!Analyze(url, &p)) return 0;
    Require(!p.host.isEmpty(), "a URL has a host");
    Require(p.port != 0, "a port is never 0");
    Require(p.secure == (p.scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0),
            "TLS exactly for https");
    Require(p.ObjectName().startsWith('/'), "the object starts with a slash");
    Require(!p.path.contains('?') && !p.path.contains('#') && !p.query.contains('#'),
            "path, query and fragment are split at their marks");

    static CHttpClientT client{kiv::NetOptions{}};
    client.ClearParam();
    client.SetUseUtf8(true);
    Require(client.MakeGetUrl(url) == url, "without parameters the URL stays as it is");
    client.AddParam(QStringLiteral("q"), url);
    HttpUrlParts q;
    Require(Analyze(client.MakeGetUrl(url), &q), "the GET URL analyses");
    Require(q.scheme == p.scheme && q.host == p.host && q.port == p.port && q.secure == p.secure,
            "the GET URL goes to the same server");
    Require(q.hasFragment == p.hasFragment && q.fragment == p.fragment, "the fragment stays last");
    const QString param =
        QStringLiteral("q=") + QString::fromStdString(CHttpEncoderW::UrlEncodeW(url, true));
    Require(q.query == (p.hasQuery ? p.query + '&' + param : param),
            "the parameter follows the query");
    return 0;
}
