// The transfer helpers against real servers on 127.0.0.1.

#include "net/transport.h"

#include "base/app_globals.h"
#include "base/service_settings.h"
#include "net/log_to_file.h"
#include "test_servers.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>

using namespace std::chrono_literals;
using nettest::HttpServer;
using nettest::RawServer;
using nettest::TestCerts;

namespace {

// Options shared by most tests: the pair akin:lark, an optional extra CA file (the default empty
// string gives an empty caBundle), and short limits of 2 s to connect and 1 s without data so
// failing cases end quickly.
kiv::NetOptions Fast(const std::string& ca = std::string()) {
    kiv::NetOptions o;
    o.caBundle = QString::fromStdString(ca);
    o.basicAuth = "akin:lark";
    o.connectTimeout = 2s;
    o.stallTimeout = 1s;
    return o;
}

// The path is appended right after the port, so it must start with a slash.
QString RefusedUrl(const char* path = "/") {
    return QString("http://127.0.0.1:%1%2").arg(nettest::RefusedPort()).arg(path);
}

// Answers the request head with these exact bytes, then closes.
RawServer Replying(std::string reply) {
    // The reply is captured by value because the handler runs on worker threads after this
    // function has returned. RawServer holds a mutex and threads and cannot be moved, so returning
    // it relies on C++17 guaranteed elision, which also keeps the this captured by its accept
    // thread valid. An empty head means the peer left, so nothing is sent; shutdown(SHUT_WR)
    // signals end of stream to readers that wait for the close.
    return RawServer([reply](int fd, RawServer& s) {
        if (s.ReadHead(fd).empty()) return;
        RawServer::SendAll(fd, reply);
        ::shutdown(fd, SHUT_WR);
    });
}

RawServer Silent() {
    // Each connection stays open and silent until the server object is destroyed.
    return RawServer([](int fd, RawServer& s) { s.Hold(fd); });
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    // An unopenable file gives an empty array, which compares unequal to any expected non-empty
    // content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

template <typename F>
std::chrono::milliseconds Timed(F&& f) {
    // steady_clock so a change of the system clock cannot skew the measured time.
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}

}  // namespace

// ---- CurlGetText / CurlGetBytes ----

TEST(CurlGetText, ReturnsTheBodyAndSendsTheBasicAuthPair) {
    HttpServer http;
    std::string auth;
    // auth is written on the server thread before the response goes out, so it is set once
    // CurlGetText has returned.
    http.server().Get("/newversion.htm", [&](const httplib::Request& req, httplib::Response& res) {
        auth = req.get_header_value("Authorization");
        res.set_content("version=1.2.3\n", "text/html");
    });
    http.Start();
    EXPECT_EQ(kiv::CurlGetText(http.qurl("/newversion.htm"), true, Fast()), "version=1.2.3\n");
    EXPECT_EQ(auth, "Basic YWtpbjpsYXJr");  // base64 of akin:lark
}

TEST(CurlGetText, KeepsCharactersWholeAcrossChunks) {
    // 3-byte characters over libcurl's 16 KiB pieces: some are cut between two.
    QString text;
    // 7000 three-byte UTF-8 characters make 21,000 bytes; 16,384 = 3 × 5461 + 1, so the first 16
    // KiB piece ends one byte into a character and a decoder working piece by piece would break
    // it.
    for (int i = 0; i < 7000; ++i) text += QChar(0x4E2D);
    const std::string body = text.toStdString();
    HttpServer http;
    http.server().Get("/", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "text/plain; charset=utf-8");
    });
    http.Start();
    EXPECT_EQ(kiv::CurlGetText(http.qurl("/"), true, Fast()), text);
}

TEST(CurlGetBytes, SendsTheGivenPairAndReturnsRawBytes) {
    HttpServer http;
    std::string auth;
    // The length 14 is given so the embedded NUL and the 0xff byte are kept; the const char*
    // constructor alone would stop at the NUL after the 12-byte object.
    const std::string body("{\"result\":1}\0\xff", 14);
    http.server().Get("/api", [&](const httplib::Request& req, httplib::Response& res) {
        auth = req.get_header_value("Authorization");
        res.set_content(body, "application/json");
    });
    http.Start();
    const QByteArray got = kiv::CurlGetBytes(http.qurl("/api"), "akin", "lark", Fast());
    EXPECT_EQ(got.toStdString(), body);
    EXPECT_EQ(auth, "Basic YWtpbjpsYXJr");
}

TEST(CurlHelpers, ErrorPagesComeBackAsTheServerSentThem) {
    // Neither helper judges the status: the callers read the body.
    HttpServer http;
    http.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("<html>not here</html>", "text/html");
    });
    http.server().Get("/broken", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("<html>broken</html>", "text/html");
    });
    http.Start();
    EXPECT_EQ(kiv::CurlGetText(http.qurl("/missing"), true, Fast()), "<html>not here</html>");
    EXPECT_EQ(kiv::CurlGetBytes(http.qurl("/broken"), "akin", "lark", Fast()),
              QByteArray("<html>broken</html>"));
}

TEST(CurlHelpers, RefusedConnectionGivesNothing) {
    // Both helpers give an empty result instead of an error code when nothing answers.
    EXPECT_TRUE(kiv::CurlGetText(RefusedUrl(), true, Fast()).isEmpty());
    EXPECT_TRUE(kiv::CurlGetBytes(RefusedUrl(), "akin", "lark", Fast()).isEmpty());
}

TEST(CurlHelpers, HttpsWorksWithTheExtraCaAndFailsOnBadCertificates) {
    TestCerts certs;
    ASSERT_TRUE(certs.ok());
    struct Case {
        const char* name;
        std::string cert;
        bool trusted;
    };
    const Case cases[] = {
        {"signed by the configured CA", certs.certFile(), true},
        {"issued for another host name", certs.wrongNameCert(), false},
        {"signed by an unknown CA", certs.strangerCert(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // KeyOf swaps the trailing ".pem" for ".key", e.g. ".../server.pem" becomes
        // ".../server.key".
        HttpServer https(c.cert, TestCerts::KeyOf(c.cert));
        https.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{\"result\":1}", "application/json");
        });
        https.Start();
        const auto opts = Fast(certs.caFile());
        // All three helpers must agree: the body for the trusted server, an empty string for both
        // others.
        const QString expected = c.trusted ? "{\"result\":1}" : "";
        EXPECT_EQ(kiv::CurlGetText(https.qurl("/"), true, opts), expected);
        EXPECT_EQ(QString::fromUtf8(kiv::CurlGetBytes(https.qurl("/"), "akin", "lark", opts)),
                  expected);
        EXPECT_EQ(kiv::WinInetGetText(https.qurl("/"), false, 0, opts), expected);
    }
}

TEST(CurlHelpers, WithoutTheExtraCaATestCertificateIsRefused) {
    TestCerts certs;
    ASSERT_TRUE(certs.ok());
    HttpServer https(certs.certFile(), certs.keyFile());
    https.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("secret", "text/plain");
    });
    https.Start();
    // With no caBundle the test CA is unknown to the client, so the handshake fails and the body
    // never comes back.
    EXPECT_TRUE(kiv::CurlGetBytes(https.qurl("/"), "akin", "lark", Fast()).isEmpty());
}

// ---- CurlDownloadFile ----

TEST(CurlDownloadFile, FollowsUpToFiveRedirects) {
    HttpServer http;
    // /hop/N redirects to /hop/N-1 until /hop/0 serves the body, so /hop/N takes exactly N
    // redirects.
    http.server().Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        const int left = std::stoi(req.matches[1]);
        if (left == 0)
            res.set_content("PICTURE", "image/png");
        else
            res.set_redirect("/hop/" + std::to_string(left - 1));
    });
    http.Start();
    QTemporaryDir dir;
    // 5 is the last count allowed and 6 one too many; each count writes its own file so an earlier
    // success cannot hide a later failure.
    for (int hops : {0, 1, 5, 6}) {
        SCOPED_TRACE(hops);
        const QString path = dir.filePath(QString("head%1.png").arg(hops));
        const bool ok =
            kiv::CurlDownloadFile(http.qurl("/hop/" + std::to_string(hops)), path, Fast());
        EXPECT_EQ(ok, hops <= 5);
        if (ok) {
            EXPECT_EQ(ReadAll(path), QByteArray("PICTURE"));
        }
    }
}

// Unlike the text helpers, the download helper treats an error status as failure.
TEST(CurlDownloadFile, FailsOnErrorStatusRefusalAndUnwritablePath) {
    HttpServer http;
    http.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("<html>not here</html>", "text/html");
    });
    http.Start();
    QTemporaryDir dir;
    EXPECT_FALSE(kiv::CurlDownloadFile(http.qurl("/missing"), dir.filePath("a.png"), Fast()));
    EXPECT_FALSE(kiv::CurlDownloadFile(RefusedUrl(), dir.filePath("b.png"), Fast()));
    // The no/such folder does not exist inside the temporary folder, so the file cannot be
    // created.
    EXPECT_FALSE(
        kiv::CurlDownloadFile(http.qurl("/missing"), dir.filePath("no/such/dir.png"), Fast()));
}

// ---- SocketGet ----

namespace {

std::string Reply(const std::string& body) {
    // The exact Content-Length lets the client find the end of the body without waiting for the
    // close.
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

TEST(SocketGet, CutsTheFirstObjectOutOfTheBody) {
    struct Case {
        const char* name;
        std::string reply;
        QString expected;
    };
    // SocketGet keeps the text from the first opening brace to the first closing brace after it,
    // so a nested object is cut at its inner end and a body without both braces gives an empty
    // string.
    const Case cases[] = {
        {"plain object", Reply("{\"result\":1,\"msg\":\"ok\"}"), "{\"result\":1,\"msg\":\"ok\"}"},
        {"text around it", Reply("callback({\"a\":2});"), "{\"a\":2}"},
        {"nested object stops at the first brace",
         Reply("{\"result\":1,\"data\":{\"nick\":\"x\"},\"t\":3}"),
         "{\"result\":1,\"data\":{\"nick\":\"x\"}"},
        {"html error page", Reply("<html><body>502 Bad Gateway</body></html>"), ""},
        {"no closing brace", Reply("{\"result\":1"), ""},
        {"no blank line after the head", "HTTP/1.1 200 OK\r\nX: {\"a\":1}\r\n", ""},
        {"utf-8 text", Reply("{\"nick\":\"\xE5\xB0\x8F\xE6\x98\x8E\"}"),
         QString::fromUtf8("{\"nick\":\"小明\"}")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server per case, so each request sees only its own reply.
        RawServer server = Replying(c.reply);
        EXPECT_EQ(kiv::SocketGet(server.qurl("/v1.0/getuserinfo.php?a=1"), 2000), c.expected);
    }
}

TEST(SocketGet, SendsAPlainGetWithHostAndClose) {
    std::string head;
    RawServer server([&](int fd, RawServer& s) {
        // head is assigned before the reply is sent, so it is set by the time SocketGet returns
        // and is read below.
        head = s.ReadHead(fd);
        RawServer::SendAll(fd, Reply("{}"));
        ::shutdown(fd, SHUT_WR);
    });
    EXPECT_EQ(kiv::SocketGet(server.qurl("/v1.0/x.php?uid=1&s=2"), 2000), "{}");
    EXPECT_EQ(head, "GET /v1.0/x.php?uid=1&s=2 HTTP/1.1\r\nHOST:127.0.0.1:" +
                        std::to_string(server.port()) + "\r\nConnection: Close\r\n\r\n");
}

TEST(SocketGet, ReadsAtMost4095BytesOfTheReply) {
    // The whole reply (head and body) is what counts against the limit.
    const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
    for (std::size_t total : {std::size_t{4095}, std::size_t{4096}, std::size_t{9000}}) {
        SCOPED_TRACE(total);
        // The 10 covers {"pad":" (8 bytes) and "} (2 bytes) and the head is 19 bytes, so total
        // 4095 gives 4066 padding bytes; at 4096 the cut drops the closing brace, so no object is
        // found.
        const std::string body = "{\"pad\":\"" + std::string(total - head.size() - 10, 'x') + "\"}";
        ASSERT_EQ(head.size() + body.size(), total);
        RawServer server = Replying(head + body);
        const QString got = kiv::SocketGet(server.qurl("/"), 2000);
        EXPECT_EQ(got, total <= 4095 ? QString::fromStdString(body) : QString());
    }
}

TEST(SocketGet, AssemblesAReplyWrittenInPieces) {
    // Head and body go out 100 ms apart, so SocketGet must keep reading after the first piece
    // arrives.
    RawServer server([](int fd, RawServer& s) {
        s.ReadHead(fd);
        RawServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n");
        std::this_thread::sleep_for(100ms);
        RawServer::SendAll(fd, "{\"result\":1}");
        ::shutdown(fd, SHUT_WR);
    });
    EXPECT_EQ(kiv::SocketGet(server.qurl("/"), 2000), "{\"result\":1}");
}

// Servers often keep the connection open after a complete reply; the head
// tells when it is complete, and only a reply whose end the close alone can
// tell waits for the time-out.
TEST(SocketGet, StopsOnceTheReplyIsCompleteThoughTheServerKeepsTheConnection) {
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // The cases cover a header name in lower case with extra spaces, Transfer-Encoding winning
    // over a stray Content-Length, chunk extensions and trailers, and replies whose end only the
    // close can show.
    const struct {
        const char* name;
        std::vector<std::string> pieces;  // written apart, 50 ms between them
        QString expected;
        bool complete;
    } cases[] = {
        {"content length", {Reply("{\"result\":1}")}, "{\"result\":1}", true},
        {"head and body apart",
         {"HTTP/1.1 200 OK\r\ncontent-length:  12 \r\n\r\n", "{\"result\"", ":1}"},
         "{\"result\":1}",
         true},
        {"empty body", {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}, "", true},
        {"no content", {"HTTP/1.1 204 No Content\r\n\r\n"}, "", true},
        {"not modified", {"HTTP/1.1 304 Not Modified\r\nETag: \"a\"\r\n\r\n"}, "", true},
        {"chunks", {chunked + "7\r\n{\"a\":1}\r\n", "0\r\n\r\n"}, "{\"a\":1}", true},
        {"chunks with a trailer and a stray length",
         {"HTTP/1.1 200 OK\r\nContent-Length: 999\r\nTransfer-Encoding: chunked\r\n\r\n"
          "7;x=y\r\n{\"a\":1}\r\n0\r\nX-Sum: 1\r\n\r\n"},
         "{\"a\":1}",
         true},
        {"body still short of its length",
         {"HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n{\"a\":1}"},
         "{\"a\":1}",
         false},
        {"no length: only the close ends it",
         {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"a\":1}"},
         "{\"a\":1}",
         false},
        {"last chunk not yet in", {chunked + "7\r\n{\"a\":1}\r\n"}, "{\"a\":1}", false},
    };
    // Complete replies must end well under 1000 ms, since their pieces take at most about 150 ms;
    // the others must wait at least 1400 ms, near this 1500 ms limit.
    constexpr int kTimeoutMs = 1500;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // c is captured by reference, which stays valid because the server and its workers end
        // with each loop pass.
        RawServer server([&c](int fd, RawServer& s) {
            if (s.ReadHead(fd).empty()) return;
            for (const std::string& piece : c.pieces) {
                RawServer::SendAll(fd, piece);
                std::this_thread::sleep_for(50ms);
            }
            // Hold keeps the connection open, so only SocketGet's own check that the reply is
            // complete can end the read early.
            s.Hold(fd);
        });
        QString got;
        const auto took = Timed([&] { got = kiv::SocketGet(server.qurl("/"), kTimeoutMs); });
        EXPECT_EQ(got, c.expected);
        if (c.complete)
            EXPECT_LT(took, 1000ms);
        else
            EXPECT_GE(took, 1400ms);
    }
}

TEST(SocketGet, RefusesHttpsAddressesWithoutSendingAnything) {
    RawServer server([](int fd, RawServer& s) {
        s.ReadHead(fd);
        RawServer::SendAll(fd, Reply("{\"leaked\":1}"));
    });
    // The server would answer if reached; the https scheme must be refused before any connect.
    const QString url = QString("https://127.0.0.1:%1/v1.0/getuserinfo.php").arg(server.port());
    EXPECT_TRUE(kiv::SocketGet(url, 2000).isEmpty());
    // The pause gives the accept loop, polling every 20 ms, time to count a connection that was
    // made.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(server.connections(), 0);
}

TEST(SocketGet, RefusedConnectionGivesNothing) {
    EXPECT_TRUE(kiv::SocketGet(RefusedUrl(), 2000).isEmpty());
}

// ---- WinInetGetText ----

TEST(WinInetGetText, ReadsAtMost4096Bytes) {
    // Sizes around the 4096-byte limit; the last byte is 'z' so a cut shows: 4096 ends in z, 4097
    // gives 4096 a's.
    for (std::size_t size :
         {std::size_t{10}, std::size_t{4096}, std::size_t{4097}, std::size_t{70000}}) {
        SCOPED_TRACE(size);
        std::string body(size, 'a');
        body.back() = 'z';
        HttpServer http;
        http.server().Get("/", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, "text/plain");
        });
        http.Start();
        const QString got = kiv::WinInetGetText(http.qurl("/"), false, 2000, Fast());
        EXPECT_EQ(got, QString::fromStdString(body.substr(0, 4096)));
    }
}

TEST(WinInetGetText, TriesAgainWithoutTheProxyWhenTheFirstTryReadsNothing) {
    int proxied = 0, direct = 0;
    HttpServer proxy;
    // The proxy answers every path with an empty body, and http_proxy points at it with no_proxy
    // cleared, so the first try goes through it and reads nothing.
    proxy.server().Get(R"(.*)", [&](const httplib::Request&, httplib::Response& res) {
        ++proxied;
        res.set_content("", "text/plain");
    });
    proxy.Start();
    HttpServer http;
    http.server().Get("/", [&](const httplib::Request&, httplib::Response& res) {
        ++direct;
        res.set_content("{\"result\":1}", "application/json");
    });
    http.Start();
    // Saved so the environment is put back right after the call, before any check; isNull tells an
    // unset variable from one set to an empty value.
    const QByteArray oldProxy = qgetenv("http_proxy");
    const QByteArray oldNoProxy = qgetenv("no_proxy");
    const QByteArray oldNoProxyUpper = qgetenv("NO_PROXY");
    // url("") gives just the scheme, address and port of the proxy.
    qputenv("http_proxy", QByteArray::fromStdString(proxy.url("")));
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");
    const QString got = kiv::WinInetGetText(http.qurl("/"), false, 2000, Fast());
    if (oldProxy.isNull())
        qunsetenv("http_proxy");
    else
        qputenv("http_proxy", oldProxy);
    if (!oldNoProxy.isNull()) qputenv("no_proxy", oldNoProxy);
    if (!oldNoProxyUpper.isNull()) qputenv("NO_PROXY", oldNoProxyUpper);
    EXPECT_EQ(got, "{\"result\":1}");
    EXPECT_EQ(proxied, 1);
    EXPECT_EQ(direct, 1);
}

TEST(WinInetGetText, RefusedConnectionGivesNothing) {
    EXPECT_TRUE(kiv::WinInetGetText(RefusedUrl(), false, 1000, Fast()).isEmpty());
}

// ---- PostText ----

TEST(PostText, PostsAFormBodyAndReadsTheReplyByItsLength) {
    HttpServer http;
    std::string type, body;
    http.server().Post("/action.ashx", [&](const httplib::Request& req, httplib::Response& res) {
        type = req.get_header_value("Content-Type");
        body = req.body;
        res.set_content("1", "text/plain");
    });
    http.Start();
    // The posted bytes contain + and =, which must arrive as given in a form-encoded body.
    const std::string sent = "QmFzZTY0Lw+=";
    QString reply;
    EXPECT_TRUE(
        kiv::PostText(http.qurl("/action.ashx"), sent.data(), sent.size(), &reply, true, Fast()));
    EXPECT_EQ(reply, "1");
    EXPECT_EQ(type, "application/x-www-form-urlencoded");
    EXPECT_EQ(body, sent);
}

TEST(PostText, ReplyHandlingByTheAnnouncedLength) {
    struct Case {
        const char* name;
        std::string reply;
        bool sent;
        QString expected;
    };
    // A reply counts only with a positive Content-Length, and the body is taken up to that length:
    // shorter gives what came, longer is cut at it; no reply at all makes PostText false.
    const Case cases[] = {
        {"no Content-Length", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n1", true, ""},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\n1\r\n0\r\n\r\n",
         true, ""},
        {"zero length", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", true, ""},
        {"server error still went through", "HTTP/1.1 500 Oops\r\nContent-Length: 1\r\n\r\n0", true,
         "0"},
        {"body shorter than announced", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12", true,
         "12"},
        {"longer than announced", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n12345", true, "12"},
        {"closed without a reply", "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawServer server([&c](int fd, RawServer& s) {
            const std::string head = s.ReadHead(fd);
            // 16 is the length of "Content-Length: ", so substr starts at the number and stoul
            // stops at the \r; reading those bytes consumes the 3-byte body "abc" before replying.
            const auto at = head.find("Content-Length: ");
            s.ReadBytes(fd, std::stoul(head.substr(at + 16)));
            RawServer::SendAll(fd, c.reply);
            ::shutdown(fd, SHUT_WR);
        });
        // Starts as "stale" to show PostText overwrites the reply even when it yields nothing.
        QString reply = "stale";
        EXPECT_EQ(kiv::PostText(server.qurl("/action.ashx"), "abc", 3, &reply, true, Fast()),
                  c.sent);
        EXPECT_EQ(reply, c.expected);
    }
}

TEST(PostText, RefusedConnectionIsFalse) {
    QString reply;
    EXPECT_FALSE(kiv::PostText(RefusedUrl(), "a", 1, &reply, true, Fast()));
    EXPECT_TRUE(reply.isEmpty());
}

// ---- DownloadFile ----

namespace {

// Records each callback in order as a string; OnProgress returns 1 once done reaches stopAfter,
// and the UINT64_MAX default never stops.
struct RecordingSink : kiv::DownloadProgressSink {
    std::vector<std::string> events;
    std::uint64_t stopAfter = UINT64_MAX;
    void OnStatus(int status) override { events.push_back("status " + std::to_string(status)); }
    void OnStart(const QString& path, std::uint64_t total) override {
        events.push_back("start " + QFileInfo(path).fileName().toStdString() + " " +
                         std::to_string(total));
    }
    int OnProgress(bool failed, int, std::uint64_t done, std::uint64_t total) override {
        events.push_back((failed ? "failed " : "progress ") + std::to_string(done) + "/" +
                         std::to_string(total));
        return done >= stopAfter ? 1 : 0;
    }
    void OnComplete() override { events.push_back("complete"); }
};

}  // namespace

TEST(NetDownloadFile, WritesThroughTheUpdFileAndMovesItOverTheTarget) {
    std::string body(20000, '\0');
    // i * 7 cut to a char covers every byte value, NUL included, so any text-mode handling would
    // show.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
    HttpServer http;
    std::string agent;
    http.server().Get("/videoconvert/KIVvRecode_Setup.exe",
                      [&](const httplib::Request& req, httplib::Response& res) {
                          agent = req.get_header_value("User-Agent");
                          res.set_content(body, "application/octet-stream");
                      });
    http.Start();
    QTemporaryDir dir;
    const QString target = dir.filePath("KIVvRecode_Setup.exe");
    // A file already at the target shows that CreateAlways replaces it.
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old installer");
    old.close();
    RecordingSink sink;
    EXPECT_EQ(kiv::DownloadFile(http.qurl("/videoconvert/KIVvRecode_Setup.exe"), target,
                                kiv::CreationDisposition::CreateAlways, &sink, Fast()),
              kiv::kDownloadOk);
    EXPECT_EQ(ReadAll(target).toStdString(), body);
    // The download goes to target + ".upd" and is then renamed over the target, so no .upd may
    // remain.
    EXPECT_FALSE(QFile::exists(target + ".upd"));
    EXPECT_EQ(agent, "RoZuzeVado");
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_GE(sink.events.size(), 5u);
    EXPECT_EQ(sink.events.front(), "status 200");
    EXPECT_EQ(sink.events[1], "start KIVvRecode_Setup.exe 20000");
    // The last progress before completion must report the full 20000 bytes.
    EXPECT_EQ(sink.events[sink.events.size() - 2], "progress 20000/20000");
    EXPECT_EQ(sink.events.back(), "complete");
    // Pieces of at most 8 KiB: 20,000 bytes take at least three.
    EXPECT_GE(std::count_if(sink.events.begin(), sink.events.end(),
                            [](const std::string& e) { return e.rfind("progress", 0) == 0; }),
              3);
}

TEST(NetDownloadFile, FailuresLeaveTheTargetUntouched) {
    struct Case {
        const char* name;
        std::string reply;
        bool updLeft;
        const char* firstEvent;
    };
    // Error statuses and a reply without Content-Length leave no .upd; a body shorter than
    // announced leaves its partial bytes there.
    const Case cases[] = {
        {"status 404", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found", false,
         "status 404"},
        {"status 500", "HTTP/1.1 500 Oops\r\nContent-Length: 4\r\n\r\noops", false, "status 500"},
        {"no Content-Length", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nMZ whole body", false,
         "status 200"},
        {"short body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nMZ only part", true,
         "status 200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawServer server = Replying(c.reply);
        QTemporaryDir dir;
        const QString target = dir.filePath("setup.exe");
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old installer");
        old.close();
        RecordingSink sink;
        EXPECT_EQ(kiv::DownloadFile(server.qurl("/setup.exe"), target,
                                    kiv::CreationDisposition::CreateAlways, &sink, Fast()),
                  kiv::kDownloadFailed);
        EXPECT_EQ(ReadAll(target), QByteArray("old installer"));
        EXPECT_EQ(QFile::exists(target + ".upd"), c.updLeft);
        if (c.updLeft) {
            EXPECT_EQ(ReadAll(target + ".upd"), QByteArray("MZ only part"));
        }
        ASSERT_FALSE(sink.events.empty());
        EXPECT_EQ(sink.events.front(), c.firstEvent);
        // Whatever the server sent, every failure ends with a "status 500" event to the sink.
        EXPECT_EQ(sink.events.back(), "status 500");
    }
}

TEST(NetDownloadFile, TheSinkCanStopIt) {
    HttpServer http;
    http.server().Get("/big", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(100000, 'x'), "application/octet-stream");
    });
    http.Start();
    QTemporaryDir dir;
    RecordingSink sink;
    // After the first 8 KiB piece the sink asks to stop; the final event is the failure report, so
    // the progress is second to last.
    sink.stopAfter = 8192;
    EXPECT_EQ(kiv::DownloadFile(http.qurl("/big"), dir.filePath("x.exe"),
                                kiv::CreationDisposition::CreateAlways, &sink, Fast()),
              kiv::kDownloadFailed);
    EXPECT_FALSE(QFile::exists(dir.filePath("x.exe")));
    EXPECT_EQ(sink.events[sink.events.size() - 2], "progress 8192/100000");
}

TEST(NetDownloadFile, TheCapRefusesALargerBodyBeforeWritingIt) {
    const std::string body(5000, 'x');
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + body;
    const struct {
        std::uint64_t cap;
        bool ok;
    } cases[] = {{4999, false}, {5000, true}, {0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cap);
        RawServer server = Replying(reply);
        QTemporaryDir dir;
        const QString target = dir.filePath("setup.deb");
        EXPECT_EQ(kiv::DownloadFile(server.qurl("/setup.deb"), target,
                                    kiv::CreationDisposition::CreateAlways, nullptr, Fast(), c.cap),
                  c.ok ? kiv::kDownloadOk : kiv::kDownloadFailed);
        EXPECT_EQ(QFile::exists(target), c.ok);
        // Refused on the announced length: not one byte reached the disk.
        EXPECT_EQ(QFile::exists(target + ".upd"), false);
    }
}

// A null sink is accepted; the refusal alone must make it fail and leave no file.
TEST(NetDownloadFile, RefusedConnectionAndNoSinkFail) {
    QTemporaryDir dir;
    EXPECT_EQ(kiv::DownloadFile(RefusedUrl(), dir.filePath("x.exe"),
                                kiv::CreationDisposition::CreateAlways, nullptr, Fast()),
              kiv::kDownloadFailed);
    EXPECT_FALSE(QFile::exists(dir.filePath("x.exe")));
}

TEST(NetDownloadFile, CreateNewRefusesALeftoverUpdFile) {
    HttpServer http;
    http.server().Get("/setup.exe", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("MZ new", "application/octet-stream");
    });
    http.Start();
    QTemporaryDir dir;
    const QString target = dir.filePath("setup.exe");
    QFile leftover(target + ".upd");
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.write("MZ half");
    leftover.close();
    // CreateNew refuses when a .upd is left over and creates no target; CreateAlways then writes
    // over the leftover.
    EXPECT_EQ(kiv::DownloadFile(http.qurl("/setup.exe"), target,
                                kiv::CreationDisposition::CreateNew, nullptr, Fast()),
              kiv::kDownloadFailed);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(kiv::DownloadFile(http.qurl("/setup.exe"), target,
                                kiv::CreationDisposition::CreateAlways, nullptr, Fast()),
              kiv::kDownloadOk);
    EXPECT_EQ(ReadAll(target), QByteArray("MZ new"));
}

// ---- Nothing blocks for ever ----

// Runs every helper against url at once, so the suite waits for the slowest
// only, and expects each to report failure well within its limits.
static void ExpectEveryHelperFailsInTime(const QString& url, const kiv::NetOptions& opts) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        std::function<bool()> call;  // true when it reported failure
    };
    const Case cases[] = {
        {"CurlGetText", [&] { return kiv::CurlGetText(url, true, opts).isEmpty(); }},
        {"CurlGetBytes", [&] { return kiv::CurlGetBytes(url, "akin", "lark", opts).isEmpty(); }},
        {"CurlDownloadFile", [&] { return !kiv::CurlDownloadFile(url, dir.filePath("a"), opts); }},
        {"SocketGet", [&] { return kiv::SocketGet(url, 1000).isEmpty(); }},
        {"WinInetGetText", [&] { return kiv::WinInetGetText(url, false, 1000, opts).isEmpty(); }},
        {"PostText",
         [&] {
             QString r;
             return !kiv::PostText(url, "a=1", 3, &r, true, opts);
         }},
        {"DownloadFile",
         [&] {
             return kiv::DownloadFile(url, dir.filePath("b"),
                                      kiv::CreationDisposition::CreateAlways, nullptr,
                                      opts) == kiv::kDownloadFailed;
         }},
    };
    constexpr std::size_t n = std::size(cases);
    bool failed[n] = {};
    std::chrono::milliseconds took[n] = {};
    std::vector<std::thread> threads;
    // Each call runs on its own thread and writes only its own slot of failed and took, which are
    // read after every join.
    for (std::size_t i = 0; i < n; ++i)
        threads.emplace_back([&, i] { took[i] = Timed([&] { failed[i] = cases[i].call(); }); });
    for (auto& t : threads) t.join();
    for (std::size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_TRUE(failed[i]);
        // One-second limits (two tries for WinInetGetText), generously.
        EXPECT_LT(took[i], 10s);
    }
}

TEST(NetTransport, EveryHelperEndsAgainstAServerThatNeverAnswers) {
    // The server accepts and never answers, so each helper must end on its stall or read time-out.
    RawServer server = Silent();
    ExpectEveryHelperFailsInTime(server.qurl("/"), Fast());
}

TEST(NetTransport, EveryHelperEndsWhenTheConnectionCannotBeMade) {
    nettest::FullBacklog backlog;
    auto opts = Fast();
    // FullBacklog's connect never completes, so each helper must end on its connect time-out, here
    // cut to 1 s.
    opts.connectTimeout = 1s;
    ExpectEveryHelperFailsInTime(backlog.qurl("/"), opts);
}

// ---- LogToFile ----

TEST(NetLogToFile, AppendsStampedLinesToTheLogFolder) {
    kivtest::TempHome home;
    kiv::LogToFile("GetStringFromUrl except.");
    kiv::LogToFile("second");
    const QString log = kiv::AppPathJoin(kiv::CAppGlobals::Instance().logFolder(), "ftlog.log");
    const QString text = QString::fromUtf8(ReadAll(log));
    // ^ and $ make the file hold exactly the two lines, each a bracketed stamp of one- or
    // two-digit numbers, a dash, the text and \r\n.
    const QRegularExpression line(
        R"(^\[\d{1,2}/\d{1,2} \d{1,2}:\d{1,2}:\d{1,2}\]-GetStringFromUrl except\.\r\n)"
        R"(\[\d{1,2}/\d{1,2} \d{1,2}:\d{1,2}:\d{1,2}\]-second\r\n$)");
    EXPECT_TRUE(line.match(text).hasMatch()) << text.toStdString();
}

// ---- Options from the settings ----

TEST(NetOptions, TakeTheBasicAuthPairAndTheCaBundleFromTheSettings) {
    kivtest::TempHome home;
    kiv::ServiceSettings::Reload();
    // With no services.ini written yet, the options come from the built-in defaults.
    kiv::NetOptions defaults = kiv::NetOptions::FromSettings();
    EXPECT_EQ(defaults.basicAuth, "akin:lark");
    EXPECT_TRUE(defaults.caBundle.isEmpty());
    EXPECT_EQ(defaults.stallTimeout, kiv::kDefaultStallTimeout);
    // The file sets both values so each is shown to come from the settings.
    home.writeFile("config/kiv_video_converter/services.ini",
                   "[Network]\nCaBundle=/etc/kiv/extra-ca.pem\n[Secrets]\nBasicAuth=u:p\n");
    kiv::ServiceSettings::Reload();
    const kiv::NetOptions custom = kiv::NetOptions::FromSettings();
    EXPECT_EQ(custom.caBundle, "/etc/kiv/extra-ca.pem");
    EXPECT_EQ(custom.basicAuth, "u:p");
    kiv::ServiceSettings::Reload();
}
