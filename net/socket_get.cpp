// GET over a bare TCP socket: the last fall-back of the account requests,
// which wants the first JSON object of a short reply.

#include "net/log_to_file.h"
#include "net/transport.h"

#include <QUrl>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kiv {
namespace {

// Owns one IPv4 TCP descriptor and closes it on destruction; fd() is negative when socket()
// failed, and callers check that before use.
class Socket {
public:
    Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP)) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// A dotted IPv4 literal is used as is; otherwise the first IPv4 address from getaddrinfo is copied
// out before the list is freed. Returns false when neither yields an address.
bool Resolve(const std::string& host, in_addr* out) {
    if (::inet_pton(AF_INET, host.c_str(), out) == 1) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return false;
    *out = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
    ::freeaddrinfo(res);
    return true;
}

bool SendAll(int fd, const std::string& bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
        // MSG_NOSIGNAL turns a peer that has closed into an error return rather than a SIGPIPE; a
        // zero-byte send counts as failure.
        const ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
    // Equal lengths first, then a byte-by-byte comparison with ASCII case folding.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Strips only spaces and tabs from both ends.
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// True once the last chunk and the blank line after any trailers are in.
bool ChunksComplete(std::string_view body) {
    std::size_t pos = 0;
    for (;;) {
        const std::size_t lineEnd = body.find("\r\n", pos);
        if (lineEnd == std::string_view::npos) return false;
        std::size_t size = 0;
        // Each size line is parsed as hex. For "5\r\nhello\r\n0\r\n\r\n" the first chunk moves pos
        // to 1+2+5+2 = 10, where size 0 is read and the closing blank line is found at 11.
        const auto [end, ec] = std::from_chars(body.data() + pos, body.data() + lineEnd, size, 16);
        if (ec != std::errc() || end == body.data() + pos) return false;  // left to the close
        if (size == 0) return body.find("\r\n\r\n", lineEnd) != std::string_view::npos;
        // Guards the sum below against a huge size, which would otherwise wrap pos.
        if (size > body.size()) return false;
        // Steps over the size line, the data and the CRLF after it; if that passes the end, the
        // chunk is still arriving.
        pos = lineEnd + 2 + size + 2;
        if (pos > body.size()) return false;
    }
}

// Whether the whole reply is in, judged by its head: servers often keep the
// connection open after answering, whatever the request asked for. A reply
// whose end only the close can tell is never complete here.
bool ReplyComplete(std::string_view reply) {
    const std::size_t headEnd = reply.find("\r\n\r\n");
    if (headEnd == std::string_view::npos) return false;
    const std::string_view body = reply.substr(headEnd + 4);
    // The head keeps the CRLF of its last line, so every header line below ends in "\r\n".
    std::string_view head = reply.substr(0, headEnd + 2);
    const std::size_t statusEnd = head.find("\r\n");
    const std::string_view statusLine = head.substr(0, statusEnd);
    const std::size_t space = statusLine.find(' ');
    int status = 0;
    // A missing or unparsable status code leaves status at 0, which falls through to the header
    // checks.
    if (space != std::string_view::npos)
        std::from_chars(statusLine.data() + space + 1, statusLine.data() + statusLine.size(),
                        status);
    if (status == 204 || status == 304) return true;  // these never carry a body
    head.remove_prefix(statusEnd + 2);
    bool chunked = false;
    std::optional<std::size_t> length;
    while (!head.empty()) {
        const std::size_t lineEnd = head.find("\r\n");
        const std::string_view line = head.substr(0, lineEnd);
        head.remove_prefix(lineEnd + 2);
        const std::size_t colon = line.find(':');
        // Lines without a colon are skipped.
        if (colon == std::string_view::npos) continue;
        const std::string_view name = Trimmed(line.substr(0, colon));
        const std::string_view value = Trimmed(line.substr(colon + 1));
        if (SameTextIgnoringCase(name, "Transfer-Encoding")) {
            chunked = value.find("chunked") != std::string_view::npos;
        } else if (SameTextIgnoringCase(name, "Content-Length") && !length) {
            std::size_t n = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
            if (ec == std::errc() && end == value.data() + value.size()) length = n;
        }
    }
    // Chunks outrank a length, as in any HTTP/1.1 reply.
    if (chunked) return ChunksComplete(body);
    // With neither chunking nor a length, the reply is never judged complete, so reading stops
    // only on close, time-out or the size cap.
    return length && body.size() >= *length;
}

// Reads until the reply is complete, kSocketGetMaxReply bytes arrived, the
// server closed, or the time is up: one recv alone may see only the headers
// of a reply that the server wrote in two pieces.
std::string ReceiveReply(int fd, std::chrono::milliseconds timeout) {
    std::string reply;
    // One deadline for the whole read: each pass waits only for the time still left, so several
    // small packets cannot stretch the wait beyond timeout.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buf[kSocketGetMaxReply];
    while (reply.size() < static_cast<size_t>(kSocketGetMaxReply)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        // recv asks only for the room left, so the reply never exceeds kSocketGetMaxReply bytes
        // and the loop ends at the cap.
        const ssize_t n = ::recv(fd, buf, kSocketGetMaxReply - reply.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        // 0 means the server closed; a close and an error both end the read with whatever has
        // arrived.
        if (n <= 0) break;
        reply.append(buf, static_cast<size_t>(n));
        if (ReplyComplete(reply)) break;
    }
    return reply;
}

// Returns the text from the first '{' in the body through the first '}' after it, so a body
// x{"a":1}y gives {"a":1}; empty when the head end, the '{' or the '}' is missing.
std::string FirstObject(const std::string& reply) {
    const size_t headEnd = reply.find("\r\n\r\n");
    if (headEnd == std::string::npos) return {};
    const size_t open = reply.find('{', headEnd + 4);
    if (open == std::string::npos) return {};
    const size_t close = reply.find('}', open);
    if (close == std::string::npos) return {};
    return reply.substr(open, close - open + 1);
}

QString Fetch(const QString& url, int timeoutMs) {
    const QUrl u(url);
    // Never send an https address as plain text: the caller's next fall-back
    // gets its turn instead.
    if (!u.isValid() || u.scheme().compare("http", Qt::CaseInsensitive) != 0 || u.host().isEmpty())
        return {};
    const std::string host = u.host().toStdString();
    // Port 80 unless the URL names one.
    const int port = u.port(80);
    std::string path = u.path(QUrl::FullyEncoded).toStdString();
    if (path.empty()) path = "/";
    if (u.hasQuery()) path += "?" + u.query(QUrl::FullyEncoded).toStdString();
    std::string hostHeader = host;
    // The Host header carries the port only when the URL wrote one, since u.port() is -1
    // otherwise.
    if (u.port() != -1) hostHeader += ":" + std::to_string(port);

    // A timeoutMs of zero or less falls back to kDefaultStallTimeout.
    const std::chrono::milliseconds timeout =
        timeoutMs > 0 ? std::chrono::milliseconds(timeoutMs) : kDefaultStallTimeout;
    Socket s;
    if (s.fd() < 0) return {};
    timeval tv{};
    // Milliseconds are split into seconds and microseconds, e.g. 2500 ms gives 2 s and 500000 µs;
    // the send limit also bounds connect.
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    ::setsockopt(s.fd(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    ::setsockopt(s.fd(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (!Resolve(host, &addr.sin_addr)) return {};
    if (::connect(s.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return {};
    // Asks the server to close, though ReceiveReply does not rely on it doing so.
    const std::string request =
        "GET " + path + " HTTP/1.1\r\nHOST:" + hostHeader + "\r\nConnection: Close\r\n\r\n";
    if (!SendAll(s.fd(), request)) return {};
    const std::string object = FirstObject(ReceiveReply(s.fd(), timeout));
    // An empty string when no object was found, the same result as every earlier failure.
    return QString::fromUtf8(object.data(), static_cast<qsizetype>(object.size()));
}

}  // namespace

// True only when connect fails with ECONNREFUSED; an invalid URL, a failed lookup, a time-out or a
// successful connect all give false. The port defaults by scheme, 443 for https and 80 otherwise.
bool ConnectionRefused(const QString& url, int timeoutMs) {
    const QUrl u(url);
    if (!u.isValid() || u.host().isEmpty()) return false;
    const bool https = u.scheme().compare("https", Qt::CaseInsensitive) == 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(u.port(https ? 443 : 80)));
    if (!Resolve(u.host().toStdString(), &addr.sin_addr)) return false;
    Socket s;
    if (s.fd() < 0) return false;
    // connect() gives up after the send time-out.
    timeval tv{};
    // timeoutMs is used as given; 0 makes a zero timeval, which the socket option treats as no
    // limit.
    tv.tv_sec = timeoutMs / 1000;
    tv.tv_usec = static_cast<suseconds_t>((timeoutMs % 1000) * 1000);
    ::setsockopt(s.fd(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    int rc;
    do {
        rc = ::connect(s.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    // errno is read right after the last connect, which the loop retried only on EINTR.
    return rc != 0 && errno == ECONNREFUSED;
}

QString SocketGet(const QString& url, int timeoutMs) {
    // Any exception thrown while fetching is logged and turned into an empty result, so callers
    // see the same empty string for every failure.
    try {
        return Fetch(url, timeoutMs);
    } catch (...) {
        LogToFile(QStringLiteral("GetStringFromUrl except."));
        return {};
    }
}

}  // namespace kiv
