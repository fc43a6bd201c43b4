// Replies of any shape from a server on 127.0.0.1: the client reads the
// status, the headers, the length and the body, and may fail only with its
// own errors; it never crashes and never waits past its stall time-out.

#include "fuzz/fuzz_support.h"
#include "net/quaro/http_client.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

using kiv::fuzz::Require;
using namespace Quaro;

namespace {

// Answers each connection with the reply of the moment, byte for byte,
// after the request head has come in, then closes its side.
class RawServer {
public:
    RawServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        Require(listener_ >= 0 &&
                    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                    ::listen(listener_, 16) == 0,
                "loopback server listens");
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        std::thread([this] { Serve(); }).detach();
    }
    std::uint16_t port() const { return port_; }
    void SetReply(const QByteArray& reply) {
        std::lock_guard<std::mutex> lock(mutex_);
        reply_ = reply;
    }

private:
    void Serve() {
        for (;;) {
            const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            timeval limit{5, 0};  // a client gone quiet does not hold the server
            ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            std::string request;
            char buf[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, static_cast<std::size_t>(n));
            }
            QByteArray reply;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                reply = reply_;
            }
            for (qsizetype sent = 0; sent < reply.size();) {
                const ssize_t n =
                    ::send(c, reply.constData() + sent,
                           static_cast<std::size_t>(reply.size() - sent), MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += n;
            }
            ::shutdown(c, SHUT_WR);
            while (::recv(c, buf, sizeof buf, 0) > 0) {
            }
            ::close(c);
        }
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::mutex mutex_;
    QByteArray reply_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kiv::fuzz::QuietOnce();
    static RawServer* server = new RawServer;  // serves until the process ends
    server->SetReply(kiv::fuzz::Bytes(data, size));
    kiv::NetOptions options;
    options.connectTimeout = std::chrono::seconds(2);
    options.stallTimeout = std::chrono::seconds(2);
    CHttpClientT client(options);
    client.SetAccessType(ACCESS_DIRECT);
    try {
        auto r = client.SendGet(QStringLiteral("http://127.0.0.1:%1/reply").arg(server->port()));
        const std::uint32_t status = r->GetStatus();
        Require(status >= 200, "a final reply has a final status");
        r->GetStatusText();
        for (const char* name :
             {"Content-Type", "Content-Length", "Transfer-Encoding", "Set-Cookie"}) {
            const std::size_t count = r->GetHeaderCount(QString::fromLatin1(name));
            Require(!r->GetHeader(QString::fromLatin1(name), count).has_value(),
                    "no header past the last");
            if (count > 0)
                Require(r->GetHeader(QString::fromLatin1(name), count - 1).has_value(),
                        "the last header is there");
        }
        std::uint64_t length = 0;
        r->GetContentLength(length);
        char body[1024];
        while (r->ReadContent(body, sizeof body) > 0) {
        }
    } catch (const httpclientexceptionW&) {
        // Refusing a broken reply is the client's right.
    }
    return 0;
}
