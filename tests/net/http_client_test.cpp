// The HTTP client against real servers on 127.0.0.1: the multipart body
// byte for byte, slices, progress, responses and the failures a caller meets.

#include "net/quaro/http_client.h"

#include "test_servers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

using namespace std::chrono_literals;
using namespace Quaro;
using nettest::HttpServer;
using nettest::RawServer;
using nettest::TestCerts;

namespace {

// Builds client options with one-second connect and stall timeouts, so the failure cases below end
// in seconds instead of waiting on the defaults; an empty `ca` yields an empty `caBundle`.
kiv::NetOptions Fast(const std::string& ca = std::string()) {
    kiv::NetOptions o;
    o.caBundle = QString::fromStdString(ca);
    o.connectTimeout = 1s;
    o.stallTimeout = 1s;
    return o;
}

// Returns the code and message of a thrown `httpclientexceptionW`, or {-1, empty} when `f` returns
// normally; code 0 is a real result here, the one argument errors carry. Any other exception type
// is not caught and leaves the test.
std::pair<long, QString> Thrown(const std::function<void()>& f) {
    try {
        f();
    } catch (const httpclientexceptionW& e) {
        return {static_cast<long>(e.ErrorCode()), e.ErrorMessage()};
    }
    return {-1, QString()};
}

// Looks for the first case-sensitive "Content-Length: ". The 16 skips exactly that prefix, and
// `stoul` stops at the following "\r", so "Content-Length: 42\r\n" gives 42. With no such header
// it gives 0, and the servers below then read no body.
std::size_t ContentLength(const std::string& head) {
    const auto at = head.find("Content-Length: ");
    return at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
}

// Takes one request whole and answers the crash-file reply.
class CapturingServer {
public:
    // The default reply is a 200 with the one-byte body "1" and `text/html`, which the multipart
    // tests check on every response.
    explicit CapturingServer(std::string reply =
                                 "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                 "Content-Length: 1\r\n\r\n1")
        : server_([this, reply](int fd, RawServer& s) {
              // Reads the head first, then exactly the announced number of body bytes, so the
              // capture holds the whole request body and nothing of a following request.
              std::string head = s.ReadHead(fd);
              std::string body = s.ReadBytes(fd, ContentLength(head));
              {
                  // `head()` and `body()` take this same lock, so a reader never sees a string
                  // half assigned by the handler.
                  std::lock_guard<std::mutex> lock(mutex_);
                  head_ = head;
                  body_ = body;
              }
              // The reply goes out only after the capture is stored. A client that already holds
              // its response therefore finds `head()` and `body()` filled in.
              RawServer::SendAll(fd, reply);
          }) {}
    QString url(const char* path) const { return server_.qurl(path); }
    std::string head() {
        std::lock_guard<std::mutex> lock(mutex_);
        return head_;
    }
    std::string body() {
        std::lock_guard<std::mutex> lock(mutex_);
        return body_;
    }

private:
    // `server_` is declared last. It is built after the mutex and strings its handler writes, and
    // destroyed before them, so the handler never outlives the fields it touches.
    std::mutex mutex_;
    std::string head_, body_;
    RawServer server_;
};

// Writes `bytes` raw and returns the full path. An empty `bytes` leaves a zero-length file.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const std::string& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path;
}

// The expected bytes of one file part: a boundary line, a disposition with name and filename, a
// Content-Type line, a blank line, the content, then CRLF. With empty content the blank line is
// followed straight by the closing CRLF.
std::string FilePart(const std::string& b, const std::string& name, const std::string& file,
                     const std::string& mime, const std::string& content) {
    return "--" + b + "\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" +
           file + "\"\r\nContent-Type: " + mime + "\r\n\r\n" + content + "\r\n";
}

// A text part has the same framing as `FilePart` but no filename and no Content-Type line.
std::string TextPart(const std::string& b, const std::string& name, const std::string& value) {
    return "--" + b + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value +
           "\r\n";
}

// Steps until the response comes; counts the calls that returned null.
std::unique_ptr<CHttpResponseT> RunPost(CHttpClientT& client, std::uint32_t slice, int* nullSteps,
                                        std::vector<std::uint32_t>* posted = nullptr) {
    // `StepPost` returns null while body bytes or the end line are still going out. The call that
    // returns the response is not counted in `steps`.
    std::unique_ptr<CHttpResponseT> r;
    int steps = 0;
    while (!(r = client.StepPost(slice))) {
        ++steps;
        CHttpPostStatT stat;
        client.GetPostProgress(stat);
        // Progress is read after every null step, so `posted->back()` is the count after the last
        // body step, taken before the response arrives.
        if (posted) posted->push_back(stat.ActualPostedByte());
        // Ends the loop if no response ever comes. `r` stays null, which the callers'
        // `ASSERT_TRUE` catches.
        if (steps > 1000000) break;
    }
    if (nullSteps) *nullSteps = steps;
    return r;
}

std::string ReadBody(CHttpResponseT& r) {
    std::string out;
    // Reads until `ReadContent` returns 0. The buffer size only sets how many calls a long body
    // takes.
    char buf[1023];
    while (std::uint32_t n = r.ReadContent(buf, sizeof buf)) out.append(buf, n);
    return out;
}

}  // namespace

TEST(QuaroMultipartPost, BodiesByteForByte) {
    QTemporaryDir dir;
    // Appends numbered lines until there are at least 3000 bytes, then cuts to exactly 3000, so
    // the file is plain text of a known size.
    const std::string text3000 = [] {
        std::string s;
        for (int i = 0; s.size() < 3000; ++i) s += "line " + std::to_string(i) + "\n";
        return s.substr(0, 3000);
    }();
    const QString empty = WriteFile(dir, "empty.tmp", "");
    const QString crash = WriteFile(dir, "Error.tmp", text3000);
    // This path is never created, so it names a file that cannot be opened.
    const QString missing = dir.filePath("missing.tmp");
    struct Param {
        QString name;
        QString value;
        unsigned flags;
    };
    struct Case {
        const char* name;
        std::vector<Param> params;
        std::function<std::string(const std::string& b)> expected;
        // Expected number of null `StepPost` returns before the response, at slices of 1024.
        int nullSteps;
    };
    // A file part names the file alone, never the folder it lies in.
    const std::string e = "empty.tmp", c = "Error.tmp", m = "missing.tmp";
    // With no parameters, one null step sends the closing boundary line, and the next call returns
    // the response.
    const Case cases[] = {
        {"no parameters", {}, [](const std::string& b) { return "\r\n--" + b + "--\r\n"; }, 1},
        {"one empty file",
         {{"file", empty, PARAM_FILE}},
         [&](const std::string& b) {
             // An empty file still gets a full part with empty content, in one step for its head,
             // plus one step for the end line: 2.
             return FilePart(b, "file", e, "application/octet-stream", "") + "--" + b + "--\r\n";
         },
         2},
        {"a file that cannot be opened",
         {{"file", missing, PARAM_FILE}},
         [&](const std::string& b) {
             // Without a strict file check, a file that cannot be opened is posted exactly like an
             // empty file.
             return FilePart(b, "file", m, "application/octet-stream", "") + "--" + b + "--\r\n";
         },
         2},
        {"3,000 bytes in slices of 1,024",
         {{"file", crash, PARAM_FILE}},
         [&](const std::string& b) {
             // Text content is sent as `text/plain`. 3000 bytes in slices of 1024 is 1024 + 1024 +
             // 952, three slices, so head + 3 + end line = 5.
             return FilePart(b, "file", c, "text/plain", text3000) + "--" + b + "--\r\n";
         },
         5},
        {"text and file in name order",
         {{"zeta", QString::fromUtf8("值 v"), 0}, {"File", crash, PARAM_FILE}, {"alpha", "", 0}},
         [&](const std::string& b) {
             // Parts follow the names sorted without case ("alpha", "File", "zeta"), not the order
             // of `AddParam`.
             return TextPart(b, "alpha", "") + FilePart(b, "File", c, "text/plain", text3000) +
                    TextPart(b, "zeta", "\xE5\x80\xBC v") + "--" + b + "--\r\n";
         },
         // alpha head, File head + 3 slices, zeta head + 1 slice, end line
         1 + 4 + 2 + 1},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        // A fresh server and client for each case, so captures and boundaries never carry over.
        CapturingServer server;
        CHttpClientT client(Fast());
        for (const Param& p : tc.params) client.AddParam(p.name, p.value, p.flags);
        client.StartMultipartPost(server.url("/errorfile.ashx?aid=39&v=1.0&os=linux"), false);
        CHttpPostStatT stat;
        client.GetPostProgress(stat);
        // The total is read before the first step. The checks below require it to equal both the
        // real body length and the Content-Length the server saw.
        const std::uint32_t announced = stat.ActualTotalByte();
        int nullSteps = 0;
        std::vector<std::uint32_t> posted;
        auto response = RunPost(client, 1024, &nullSteps, &posted);
        ASSERT_TRUE(response);
        // The boundary comes from the client, because each client makes its own.
        const std::string expected = tc.expected(client.Boundary());
        EXPECT_EQ(server.body(), expected);
        EXPECT_EQ(announced, expected.size());
        EXPECT_EQ(ContentLength(server.head()), expected.size());
        EXPECT_NE(server.head().find("Content-Type: " + client.UploadContentType() + "\r\n"),
                  std::string::npos);
        EXPECT_EQ(nullSteps, tc.nullSteps);
        ASSERT_FALSE(posted.empty());
        // The last progress reading, taken before the response, already counts every body byte.
        EXPECT_EQ(posted.back(), announced);
        EXPECT_FALSE(client.IsPostActive());
        EXPECT_EQ(response->GetStatus(), 200u);
        EXPECT_EQ(response->GetHeader("content-type"), QString("text/html"));
        EXPECT_EQ(ReadBody(*response), "1");
    }
}

TEST(QuaroMultipartPost, ProgressRecordFollowsTheSlices) {
    QTemporaryDir dir;
    // 3000 copies of one byte, so `CurrParamTotalByte` is simply 3000.
    const QString path = WriteFile(dir, "Error.tmp", std::string(3000, 'e'));
    CapturingServer server;
    CHttpClientT client(Fast());
    client.AddParam("file", path, PARAM_FILE);
    client.StartMultipartPost(server.url("/errorfile.ashx"), false);
    CHttpPostStatT stat;
    client.GetPostProgress(stat);
    // Before the first step the record already names the first parameter.
    EXPECT_EQ(stat.CurrParam(), "file");
    EXPECT_EQ(stat.CurrFile(), path);
    EXPECT_EQ(stat.CurrParamTotalByte(), 3000u);
    EXPECT_EQ(stat.PostedCount(), 0u);
    // `TotalCount` and `FileCount` both count the single file parameter.
    EXPECT_EQ(stat.TotalCount(), 1u);
    EXPECT_EQ(stat.FileCount(), 1u);
    EXPECT_EQ(stat.TotalByte(), 3000u);
    // While a post is active, `AddParam` refuses and names the method and the reason.
    EXPECT_EQ(Thrown([&] { client.AddParam("late", QString("x")); }).second,
              "CHttpClientT::AddParam: It is not allowed to call this method if the POST context "
              "is active.");
    // `SetUseUtf8` is refused as well while the post is active, with the code 0 that argument
    // errors use.
    EXPECT_EQ(Thrown([&] { client.SetUseUtf8(true); }).first, 0);

    std::vector<std::uint32_t> currentPosted;
    while (!client.StepPost(1024)) {
        client.GetPostProgress(stat);
        currentPosted.push_back(stat.CurrParamPostedByte());
        // `PostedCount` is 1 from the very first step on, because it counts the entry being sent,
        // not only finished entries.
        EXPECT_EQ(stat.PostedCount(), 1u);
        EXPECT_EQ(stat.PostedFileCount(), 1u);
    }
    // Progress per null step: the part head leaves 0, then 1024, 2048, and 3000 after the 952-byte
    // slice. It stays at 3000 for the step that sends the end line.
    EXPECT_EQ(currentPosted, (std::vector<std::uint32_t>{0, 1024, 2048, 3000, 3000}));
    client.GetPostProgress(stat);
    // Once the response has come back, the progress record reports an inactive post.
    EXPECT_FALSE(stat.IsActive());
}

TEST(QuaroMultipartPost, HttpsWithTheExtraCa) {
    TestCerts certs;
    ASSERT_TRUE(certs.ok());
    HttpServer https(certs.certFile(), certs.keyFile());
    std::string received;
    https.server().Post(
        "/errorfile.ashx", [&](const httplib::Request& req, httplib::Response& res) {
            // Records the content of the "file" part as the server parsed it, or "(none)" when the
            // part is missing.
            received = req.has_file("file") ? req.get_file_value("file").content : "(none)";
            res.set_content("1", "text/plain");
        });
    https.Start();
    QTemporaryDir dir;
    const QString path = WriteFile(dir, "Error.tmp", "crash report");
    // The extra CA bundle lets the client accept the test server's certificate.
    CHttpClientT client(Fast(certs.caFile()));
    client.AddParam("file", path, PARAM_FILE);
    client.StartMultipartPost(https.qurl("/errorfile.ashx"), false);
    auto r = RunPost(client, 1024, nullptr);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetStatus(), 200u);
    EXPECT_EQ(ReadBody(*r), "1");
    EXPECT_EQ(received, "crash report");

    // An untrusted certificate never gets the body.
    HttpServer stranger(certs.strangerCert(), TestCerts::KeyOf(certs.strangerCert()));
    stranger.Start();
    CHttpClientT other(Fast(certs.caFile()));
    other.AddParam("file", path, PARAM_FILE);
    EXPECT_EQ(
        Thrown([&] { other.StartMultipartPost(stranger.qurl("/errorfile.ashx"), false); }).first,
        407);
    EXPECT_FALSE(other.IsPostActive());
}

TEST(QuaroMultipartPost, AbortBetweenSlicesEndsThePost) {
    QTemporaryDir dir;
    // 200000 bytes, far more than four 1024-byte slices, so the abort lands mid-body.
    const QString path = WriteFile(dir, "big.bin", std::string(200000, 'b'));
    std::atomic<std::size_t> got{0};
    std::atomic<bool> closed{false};
    RawServer server([&](int fd, RawServer& s) {
        const std::string head = s.ReadHead(fd);
        // The server tries to read the announced length. It returns with whatever arrived once the
        // client drops the connection, and `closed` records that it did return.
        got = s.ReadBytes(fd, ContentLength(head)).size();
        closed = true;
    });
    CHttpClientT client(Fast());
    client.AddParam("file", path, PARAM_FILE);
    client.StartMultipartPost(server.qurl("/"), false);
    // Four steps are only the part head and three slices, so no response can come yet.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(client.StepPost(1024));
    // The first abort ends an active post and returns true. The second finds nothing to end and
    // returns false.
    EXPECT_TRUE(client.AbortPost());
    EXPECT_FALSE(client.AbortPost());
    EXPECT_FALSE(client.IsPostActive());
    // Waits up to 2 s (200 × 10 ms) for the server side to finish reading.
    for (int i = 0; i < 200 && !closed; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(closed);
    EXPECT_LT(got.load(), 200000u);
    // After an abort, stepping fails with 104, the same as stepping a post that was never started.
    EXPECT_EQ(Thrown([&] { client.StepPost(1024); }).first, 104);
    client.AddParam("more", QString("allowed again"));
}

TEST(QuaroFormPost, EncodesParametersAndSendsTheAnnouncedLength) {
    // A reply with a two-byte body, "ok", and no Content-Type.
    CapturingServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    CHttpClientT client(Fast());
    client.AddParam("b", QString("x y-z"));
    client.AddParam("a", QString("1"));
    // Both flags say the name and value are already encoded, so "c%20d" and "%41" go out
    // unchanged.
    client.AddParam("c%20d", QString("%41"), PARAM_NAME_ENCODED | PARAM_VALUE_ENCODED);
    // A parameter with no value is sent as "empty=".
    client.AddParam("empty", std::nullopt);
    client.StartFormPost(server.url("/form"), true);
    CHttpPostStatT stat;
    client.GetPostProgress(stat);
    // Names come out sorted ("a", "b", "c%20d", "empty") and joined with "&". In "x y-z" the space
    // becomes "+" and "-" becomes "%2D".
    const std::string expected = "a=1&b=x+y%2Dz&c%20d=%41&empty=";
    EXPECT_EQ(stat.ActualTotalByte(), expected.size());
    int nullSteps = 0;
    // Slices of two bytes make each value take several steps.
    auto r = RunPost(client, 2, &nullSteps);
    ASSERT_TRUE(r);
    EXPECT_EQ(server.body(), expected);
    EXPECT_NE(server.head().find("Content-Type: application/x-www-form-urlencoded\r\n"),
              std::string::npos);
    EXPECT_EQ(server.head().find("Cache-Control"), std::string::npos);  // cache allowed
    EXPECT_EQ(ReadBody(*r), "ok");
    // a: head + 1 slice, b: head + 4 slices of 2 ("x+y%2Dz" is 7 bytes),
    // c: head + 2, empty: head alone
    EXPECT_EQ(nullSteps, 2 + 5 + 3 + 1);
}

TEST(QuaroSendGet, ParametersHeadersAndResponse) {
    HttpServer http;
    std::string query, cache, custom, agent;
    http.server().Get("/v", [&](const httplib::Request& req, httplib::Response& res) {
        query = req.target;
        agent = req.get_header_value("User-Agent");
        cache = req.get_header_value("Cache-Control");
        custom = req.get_header_value("X-Product");
        res.set_header("Set-Cookie", "a=1");
        res.set_header("Set-Cookie", "b=2");
        res.set_content("hello", "text/plain");
    });
    http.Start();
    CHttpClientT client(Fast());
    client.AddHeader("X-Product", "kiv");
    client.AddParam("q", QString("a b"));
    auto r = client.SendGet(http.qurl("/v?x=1"), false);
    // The parameter is appended to the URL's existing query with "&", its space encoded as "+".
    EXPECT_EQ(query, "/v?x=1&q=a+b");
    // With false as the second argument the request carries `Cache-Control: no-cache`, the
    // opposite of the form post above.
    EXPECT_EQ(cache, "no-cache");
    EXPECT_EQ(custom, "kiv");
    // The client sends this User-Agent unless told otherwise.
    EXPECT_EQ(agent, "Quaro HTTP Client Class");
    EXPECT_EQ(r->GetStatus(), 200u);
    EXPECT_EQ(r->GetStatusText(), "OK");
    // Header lookup ignores case and keeps every repeat. Index 1 is the second `Set-Cookie` in
    // arrival order.
    EXPECT_EQ(r->GetHeaderCount("set-cookie"), 2u);
    EXPECT_EQ(r->GetHeader("Set-Cookie", 1), QString("b=2"));
    // An absent header gives `nullopt`, not an empty string.
    EXPECT_EQ(r->GetHeader("X-Not-Sent"), std::nullopt);
    std::uint64_t length = 0;
    // The length is known here from Content-Length: 5.
    EXPECT_TRUE(r->GetContentLength(length));
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(ReadBody(*r), "hello");
    // A zero-sized buffer is refused with an argument error, not answered with 0.
    EXPECT_EQ(Thrown([&] {
                  char b;
                  r->ReadContent(&b, 0);
              }).second,
              "CHttpResponseT::ReadContent: cbBuff can not be zero.");
}

TEST(QuaroResponse, TheStatusIsTheOneLibcurlReadsOffTheFinalHead) {
    const struct {
        const char* what;
        const char* reply;
        std::uint32_t status;
        const char* text;
        std::size_t earlyHeaders;  // X-Early headers of a 1xx head that must not show
    } cases[] = {
        {"a header line that looks like a status line",
         "HTTP/1.1 200 OK\r\nHTTP/1.1 404 e: x\r\nContent-Length: 2\r\n\r\nok", 200, "OK", 0},
        {"a 1xx head before the final one",
         "HTTP/1.1 100 Continue\r\nX-Early: 1\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: "
         "2\r\n\r\nok",
         201, "Created", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CapturingServer server(c.reply);
        // A temporary client is enough here, since `SendGet` hands back the response object.
        auto r = CHttpClientT(Fast()).SendGet(server.url("/"));
        EXPECT_EQ(r->GetStatus(), c.status);
        EXPECT_EQ(r->GetStatusText(), c.text);
        // Headers of the 1xx head are dropped along with it, so only the final head's headers can
        // be looked up.
        EXPECT_EQ(r->GetHeaderCount("X-Early"), c.earlyHeaders);
        EXPECT_EQ(ReadBody(*r), "ok");
    }
}

TEST(QuaroResponse, SaveContentAndItsFailures) {
    HttpServer http;
    http.server().Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
        // The provider is called with the bytes sent so far: offsets 0, 10000 and 20000 give 10000
        // × 'a', 'b' and 'c' in turn, and 30000 ends the body.
        res.set_chunked_content_provider(
            "application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
                if (offset < 30000) {
                    const std::string piece(10000, static_cast<char>('a' + offset / 10000));
                    sink.write(piece.data(), piece.size());
                } else {
                    sink.done();
                }
                return true;
            });
    });
    http.Start();
    QTemporaryDir dir;
    CHttpClientT client(Fast());
    const QString target = dir.filePath("saved.bin");
    {
        auto r = client.SendGet(http.qurl("/chunked"));
        std::uint64_t length = 0;
        // A chunked reply carries no Content-Length, so no length can be reported.
        EXPECT_FALSE(r->GetContentLength(length));
        // The target does not exist yet, so no overwrite is needed.
        r->SaveContent(target, false);
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(),
                  QByteArray(10000, 'a') + QByteArray(10000, 'b') + QByteArray(10000, 'c'));
    }
    struct Case {
        QString path;
        bool overwrite;
        long code;
        QString message;
    };
    // Saving onto an existing file without overwrite gives 114 with the path filled in. A path
    // under missing folders gives 603 on opening. `/dev/full` opens, but writes to it fail, giving
    // 606.
    const Case cases[] = {
        {target, false, 114, "The file (" + target + ") aleady exists."},
        {dir.filePath("no/such/dir"), true, 603,
         "OpenFile (::CreateFile) failed (\"" + dir.filePath("no/such/dir") + "\")."},
        {"/dev/full", true, 606, "::WriteFile failed (\"/dev/full\")."},
    };
    for (const Case& c : cases) {
        // Each case reads its own response, so every failure meets a fresh body.
        auto r = client.SendGet(http.qurl("/chunked"));
        const auto [code, message] = Thrown([&] { r->SaveContent(c.path, c.overwrite); });
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(message, c.message);
    }
}

TEST(HttpClientErrors, EveryReachableCodeWithItsMessage) {
    QTemporaryDir dir;
    const QString file = WriteFile(dir, "f.txt", std::string(5000, 'f'));
    // A local port with nothing listening, so every connection there is refused.
    const QString refused = QString("http://127.0.0.1:%1/").arg(nettest::RefusedPort());
    // Server behaviours.
    nettest::FullBacklog backlog;
    RawServer closesAfterHead([](int fd, RawServer& s) {
        s.ReadHead(fd);
        // Closing with zero linger resets the connection instead of closing it in order.
        linger l{1, 0};  // reset, so the client's next write fails
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        ::shutdown(fd, SHUT_RDWR);
    });
    // Takes the whole body, then closes without ever replying, which the client sees as a failure
    // to end the request (409).
    RawServer closesAfterBody([](int fd, RawServer& s) {
        const std::string head = s.ReadHead(fd);
        s.ReadBytes(fd, ContentLength(head));
        ::shutdown(fd, SHUT_RDWR);
    });
    // Reads the head and then keeps the connection without answering, so only the client's
    // one-second timeouts end the wait.
    RawServer silent([](int fd, RawServer& s) {
        s.ReadHead(fd);
        s.Hold(fd);
    });
    RawServer shortBody([](int fd, RawServer& s) {
        s.ReadHead(fd);
        // Announces 100 body bytes but sends 10 and closes, so reading the body fails with 401.
        RawServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
        ::shutdown(fd, SHUT_RDWR);
    });

    // Runs a whole multipart upload. Whatever `StartMultipartPost` or a step throws leaves the
    // lambda for `Thrown` to catch.
    auto upload = [&](const QString& url, const QString& path, bool strict = false) {
        CHttpClientT client(Fast());
        client.SetStrictFileCheck(strict);
        client.AddParam("file", path, PARAM_FILE);
        client.StartMultipartPost(url, false);
        RunPost(client, 1024, nullptr);
    };
    struct Case {
        const char* name;
        std::function<void()> call;
        long code;
        QString message;
    };
    const QString missing = dir.filePath("missing.tmp");
    const QString sub = dir.filePath("sub");
    QDir().mkpath(sub);
    // The two URL cases fail while the URL is analysed, with the same codes as the analyser test.
    const Case cases[] = {
        {"empty host", [&] { upload("http:///errorfile.ashx", file); }, 103,
         "The requested URL is not a valid URL."},
        {"port 65536", [&] { upload("http://127.0.0.1:65536/", file); }, 107,
         "The port number is not valid."},
        {"refused upload", [&] { upload(refused, file); }, 407, "::HttpSendRequestEx failed."},
        {"connect time-out", [&] { upload(backlog.qurl("/"), file); }, 407,
         "::HttpSendRequestEx failed."},
        {"refused get", [&] { CHttpClientT(Fast()).SendGet(refused); }, 406,
         "::HttpSendRequest failed."},
        {"silent get", [&] { CHttpClientT(Fast()).SendGet(silent.qurl("/")); }, 406,
         "::HttpSendRequest failed."},
        {"server hangs up during the body",
         [&] {
             // A 4 MiB body, so the reset arrives while the client is still writing and a write
             // fails (408), not the ending.
             upload(closesAfterHead.qurl("/"), WriteFile(dir, "big", std::string(4 << 20, 'x')));
         },
         408, "::InternetWriteFile failed."},
        {"no reply after the body", [&] { upload(closesAfterBody.qurl("/"), file); }, 409,
         "::HttpEndRequest failed."},
        {"silent after the body", [&] { upload(silent.qurl("/"), file); }, 409,
         "::HttpEndRequest failed."},
        {"body cut short",
         [&] {
             auto r = CHttpClientT(Fast()).SendGet(shortBody.qurl("/"));
             ReadBody(*r);
         },
         401, "::InternetReadFile failed."},
        {"strict check of a missing file", [&] { upload(refused, missing, true); }, 603,
         "OpenFile (::CreateFile) failed (\"" + missing + "\")."},
        {"a folder as the file", [&] { upload(refused, sub); }, 602, "::ReadFile failed."},
        {"out-of-range removal", [&] { CHttpClientT(Fast()).RemoveParam("absent"); }, 101,
         "The index is out of range."},
        {"step without a post", [&] { CHttpClientT(Fast()).StepPost(1024); }, 104,
         "The post context is not started yet."},
        {"zero budget",
         [&] {
             // A zero budget is an argument error with code 0, and it still ends the active post.
             CHttpClientT client(Fast());
             client.AddParam("file", file, PARAM_FILE);
             client.StartMultipartPost(closesAfterBody.qurl("/"), false);
             try {
                 client.StepPost(0);
             } catch (...) {
                 EXPECT_FALSE(client.IsPostActive());  // any failure ends the post
                 throw;
             }
         },
         0, "CHttpClientT::_ProceedUploadContext: nDesired can not be zero."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        const auto [code, message] = Thrown(c.call);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(message, c.message);
        // Every case must fail within 10 s, which the one-second timeouts from `Fast` make
        // possible.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    }
}

TEST(HttpClientErrors, AFileThatShrinksMidPostGives105AndEndsThePost) {
    QTemporaryDir dir;
    const QString path = WriteFile(dir, "shrinks.tmp", std::string(5000, 's'));
    CapturingServer server;
    CHttpClientT client(Fast());
    client.AddParam("file", path, PARAM_FILE);
    client.StartMultipartPost(server.url("/"), false);
    // Two steps send the part head and the first 1024 bytes.
    EXPECT_FALSE(client.StepPost(1024));  // the part head
    EXPECT_FALSE(client.StepPost(1024));
    // Cut to 1500 bytes: the next slice needs 1024 bytes from offset 1024, but only 476 remain, so
    // the read falls short and gives 105.
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 1500), 0);
    const auto [code, message] = Thrown([&] { client.StepPost(1024); });
    EXPECT_EQ(code, 105);
    EXPECT_EQ(message, "Couldn't read expected bytes from a file.");
    EXPECT_FALSE(client.IsPostActive());
}

TEST(HttpClientErrors, SizesBeyond32BitsGive112BeforeAnythingIsSent) {
    QTemporaryDir dir;
    RawServer server([](int fd, RawServer& s) { s.Hold(fd); });
    CHttpClientT client(Fast());
    // One 3 GiB file (3221225472 bytes) still fits in 32 bits. Two together (6 GiB) do not, so the
    // total overflows.
    for (const char* name : {"a.bin", "b.bin"}) {
        const QString path = dir.filePath(name);
        const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // The file is extended without writing, so it has the full size but needs no disk space.
        ASSERT_EQ(::ftruncate(fd, 3LL << 30), 0);  // sparse: 3 GiB without the disk space
        ::close(fd);
        client.AddParam("file", path, PARAM_FILE);
    }
    const auto [code, message] =
        Thrown([&] { client.StartMultipartPost(server.qurl("/"), false); });
    EXPECT_EQ(code, 112);
    EXPECT_EQ(message, "An arithmetic overflow error has been occurred.");
    EXPECT_FALSE(client.IsPostActive());
    // The overflow is found while the body is sized, before any connection is opened.
    EXPECT_EQ(server.connections(), 0);
}
