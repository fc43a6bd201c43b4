// The front door of kiv-services: where a request ends in the bytes sent,
// and, against the real server on 127.0.0.1 in this process, what it does
// to clients that are slow, too many or too large. Clients come from
// addresses of their own in 127.0.0.0/8 so that their limits stay apart.

#include "services/request_framer.h"
#include "services/server.h"
#include "services/store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace kiv::services;
using Clock = std::chrono::steady_clock;
using State = RequestFramer::State;

constexpr std::size_t kCap = 1000;

TEST(ServicesFramer, FindsTheEndOfEachRequestAndHoldsBodiesToTheCap) {
    const std::string big(kCap + 1, 'x');
    const struct {
        const char* what;
        std::string bytes;
        State state;
        std::size_t size;  // when Complete
    } cases[] = {
        {"get", "GET / HTTP/1.1\r\nHost: a\r\n\r\n", State::Complete, 27},
        {"get, next request behind it", "GET / HTTP/1.1\r\n\r\nGET /x HTTP/1.1\r\n\r\n",
         State::Complete, 18},
        {"head unfinished", "GET / HTTP/1.1\r\nHost: a\r\n", State::NeedMore, 0},
        {"head over its cap", "GET /" + std::string(2000, 'a'), State::HeadTooLarge, 0},
        {"get with a body", "GET / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", State::BadRequest, 0},
        {"length, body in", "POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcGET", State::Complete,
         41},
        {"length, body unfinished", "POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nab",
         State::NeedMore, 0},
        {"length over the cap, before any body", "POST / HTTP/1.1\r\nContent-Length: 1001\r\n\r\n",
         State::BodyTooLarge, 0},
        {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\na",
         State::BadRequest, 0},
        {"length not a number", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", State::BadRequest,
         0},
        {"chunks", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         State::Complete, 60},
        {"chunks unfinished", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n",
         State::NeedMore, 0},
        {"chunks over the cap",
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1f4\r\n" + std::string(500, 'a') +
             "\r\n1f5\r\n",
         State::BodyTooLarge, 0},
        {"chunk not hex", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
         State::BadRequest, 0},
        {"chunk trailer", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nA: b\r\n\r\n",
         State::BadRequest, 0},
        {"chunked and length",
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n",
         State::BadRequest, 0},
        {"another transfer coding", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n",
         State::BadRequest, 0},
        {"to the end, under the cap", "POST / HTTP/1.1\r\n\r\nabc", State::NeedMore, 0},
        {"to the end, over the cap", "POST / HTTP/1.1\r\n\r\n" + big, State::BodyTooLarge, 0},
        {"folded header", "GET / HTTP/1.1\r\nA: b\r\n c\r\n\r\n", State::BadRequest, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RequestFramer f(1024, kCap);
        // Byte by byte and all at once end alike.
        State trickled = State::NeedMore;
        for (std::size_t n = 1; n <= c.bytes.size() && trickled == State::NeedMore; ++n)
            trickled = f.Scan(std::string_view(c.bytes).substr(0, n));
        EXPECT_EQ(trickled, c.state);
        RequestFramer g(1024, kCap);
        EXPECT_EQ(g.Scan(c.bytes), c.state);
        if (c.state == State::Complete) {
            EXPECT_EQ(f.RequestSize(), c.size);
            EXPECT_EQ(g.RequestSize(), c.size);
        }
    }
    RequestFramer toEnd(1024, kCap);
    const std::string post = "POST / HTTP/1.1\r\nX-Forwarded-For: 10.0.0.1, 10.0.0.2\r\n\r\nab";
    EXPECT_EQ(toEnd.Scan(post), State::NeedMore);
    EXPECT_EQ(toEnd.Ended(post), State::Complete);
    EXPECT_EQ(toEnd.RequestSize(), post.size());
    EXPECT_EQ(toEnd.ForwardedFor(), "10.0.0.1, 10.0.0.2");
}

// A raw client socket from a chosen loopback address.
class Client {
public:
    // beforeConnect runs once the client's socket exists.
    Client(const char* from, int port, const std::function<void()>& beforeConnect = {})
        : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, from, &a.sin_addr);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        if (beforeConnect) beforeConnect();
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Client() { ::close(fd_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return connected_; }
    int fd() const { return fd_; }
    bool Send(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    // Reads one reply (head and Content-Length body); empty when the
    // connection closed first or nothing came within the wait.
    std::string Reply(std::chrono::milliseconds wait = std::chrono::seconds(30)) {
        const auto end = Clock::now() + wait;
        for (;;) {
            const auto head = in_.find("\r\n\r\n");
            if (head != std::string::npos) {
                std::size_t length = 0;
                const auto at = in_.find("Content-Length: ");
                if (at != std::string::npos && at < head)
                    length = std::strtoul(in_.c_str() + at + 16, nullptr, 10);
                if (in_.size() >= head + 4 + length) {
                    std::string reply = in_.substr(0, head + 4 + length);
                    in_.erase(0, reply.size());
                    return reply;
                }
            }
            const auto left = std::max<long long>(
                0, std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count());
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) return {};
            char buffer[65536];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) return {};
            in_.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // True when the server closed the connection within the wait.
    bool Closed(std::chrono::milliseconds wait) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
        char buffer[4096];
        return ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT) <= 0 || Closed(wait);
    }

private:
    int fd_;
    bool connected_ = false;
    std::string in_;
};

int StatusOf(const std::string& reply) {
    return reply.size() > 12 ? std::atoi(reply.c_str() + 9) : 0;
}

std::string Get(const std::string& path, const std::string& extra = {}) {
    return "GET " + path + " HTTP/1.1\r\nHost: x\r\n" + extra + "\r\n";
}

// kiv-services' server in this process, on a port of its own.
class LiveServer {
public:
    explicit LiveServer(FrontLimits limits = {}) {
        std::string error;
        store_ = Store::Open(dir_.path().toStdString(), &error);
        if (!store_) return;
        ServerConfig c;
        c.dataDir = dir_.path().toStdString();
        c.signingKey = "k";
        c.statsKey = "0123456789abcdef";
        c.limits = std::move(limits);
        server_ = std::make_unique<Server>(c, *store_);
        port_ = server_->Bind("127.0.0.1", 0);
        if (port_ > 0) thread_ = std::thread([this] { server_->Run(); });
    }
    ~LiveServer() {
        if (thread_.joinable()) {
            server_->Stop();
            thread_.join();
        }
    }
    int port() const { return port_; }
    int Status(const std::string& request, const char* from = "127.0.0.1") {
        Client c(from, port_);
        return c.Send(request) ? StatusOf(c.Reply()) : 0;
    }

private:
    QTemporaryDir dir_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<Server> server_;
    std::thread thread_;
    int port_ = -1;
};

// How many of the clients were refused with 503, waiting up to 20 s for
// the expected number and a little longer for any beyond it.
int Refused(std::vector<std::unique_ptr<Client>>& clients, int expected) {
    std::vector<bool> done(clients.size());
    int refused = 0;
    const auto end = Clock::now() + std::chrono::seconds(20);
    for (int pass = 0; refused < expected ? Clock::now() < end : pass < 2; ++pass) {
        for (std::size_t i = 0; i < clients.size(); ++i) {
            if (done[i]) continue;
            const std::string reply = clients[i]->Reply(std::chrono::milliseconds(1));
            if (reply.empty()) continue;
            done[i] = true;
            if (StatusOf(reply) == 503) ++refused;
        }
        if (refused >= expected) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return refused;
}

FrontLimits SmallLimits() {
    FrontLimits l;
    l.workers = 8;
    return l;
}

// The server's end of a connection, found among this process's descriptors.
int ServerSideOf(const Client& client, int serverPort) {
    sockaddr_in mine{};
    socklen_t len = sizeof mine;
    ::getsockname(client.fd(), reinterpret_cast<sockaddr*>(&mine), &len);
    DIR* d = ::opendir("/proc/self/fd");
    int found = -1;
    while (dirent* e = d ? ::readdir(d) : nullptr) {
        const int fd = std::atoi(e->d_name);
        sockaddr_in local{}, peer{};
        socklen_t a = sizeof local, b = sizeof peer;
        if (fd <= 2 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &a) != 0 ||
            ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &b) != 0 ||
            local.sin_family != AF_INET)
            continue;
        if (ntohs(local.sin_port) == serverPort && peer.sin_port == mine.sin_port) found = fd;
    }
    if (d) ::closedir(d);
    return found;
}

int NoDelay(int fd) {
    int on = -1;
    socklen_t len = sizeof on;
    ::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &len);
    return on;
}

TEST(ServicesFront, AcceptedSocketsSendWithoutDelay) {
    LiveServer s(SmallLimits());
    ASSERT_GT(s.port(), 0);
    for (int i = 0; i < 3; ++i) {
        Client c("127.0.0.1", s.port());
        ASSERT_TRUE(c.Send(Get("/health")));
        ASSERT_EQ(StatusOf(c.Reply()), 200);
        const int server = ServerSideOf(c, s.port());
        ASSERT_GE(server, 0);
        EXPECT_EQ(NoDelay(c.fd()), 0);  // a plain socket has it off: the check can tell
        EXPECT_NE(NoDelay(server), 0);
    }
}

double ProcessCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// With every descriptor taken, a waiting connection cannot be accepted and
// the listener reports it again at once: the loop must not spin on it, and
// must take the connection when descriptors are free again.
TEST(ServicesFront, RunningOutOfDescriptorsNeitherSpinsNorLosesTheClient) {
    LiveServer s(SmallLimits());
    ASSERT_GT(s.port(), 0);
    ASSERT_EQ(s.Status(Get("/health")), 200);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    std::vector<int> fillers;
    const auto takeEveryDescriptor = [&] {
        // No new descriptor above the highest now, and every free one below taken.
        int highest = 0;
        for (int fd = 0; fd < 65536; ++fd)
            if (::fcntl(fd, F_GETFD) != -1) highest = fd;
        rlimit tight = saved;
        tight.rlim_cur = static_cast<rlim_t>(highest) + 1;
        ::setrlimit(RLIMIT_NOFILE, &tight);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
    };
    Client c("127.0.0.1", s.port(), takeEveryDescriptor);
    const bool sent = c.Send(Get("/health"));
    const double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double spent = ProcessCpuSeconds() - before;
    for (const int fd : fillers) ::close(fd);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_TRUE(c.connected());
    ASSERT_TRUE(sent);
    EXPECT_LT(spent, 0.3);  // a spinning loop burns a whole core
    EXPECT_EQ(StatusOf(c.Reply()), 200);
}

TEST(ServicesFront, KeptAliveConnectionsServeHundredsThenClose) {
    LiveServer s(SmallLimits());
    ASSERT_GT(s.port(), 0);
    Client c("127.0.0.1", s.port());
    // Two requests in one write get two replies.
    ASSERT_TRUE(c.Send(Get("/health") + Get("/health")));
    EXPECT_EQ(StatusOf(c.Reply()), 200);
    EXPECT_EQ(StatusOf(c.Reply()), 200);
    int served = 2;
    std::string last;
    for (; served < 1000; ++served) {
        if (!c.Send(Get("/health"))) break;
        const std::string reply = c.Reply();
        if (StatusOf(reply) != 200) break;
        last = reply;
    }
    EXPECT_EQ(served, FrontLimits{}.keepAliveRequests);
    EXPECT_NE(last.find("Connection: close"), std::string::npos);
}

TEST(ServicesFront, RoutesMatchTheirOwnPathOnly) {
    LiveServer s(SmallLimits());
    ASSERT_GT(s.port(), 0);
    const struct {
        const char* path;
        int status;
    } cases[] = {
        {"/health", 200},
        {"/healthy", 404},
        {"/help.html?product_id=7", 200},
        {"/helpXhtml?product_id=7", 404},
        {"/videoconvert/KIVvRecode_SetupXexe", 404},
        {"/videoconvert/newversionXhtm", 404},
        {"/v1X0/getuserinfo.php", 404},
        {"/v1.0/getuserinfoXphp", 404},
        {"/msg/", 200},
        {"/msgX", 404},
    };
    for (const auto& c : cases) EXPECT_EQ(s.Status(Get(c.path)), c.status) << c.path;
}

TEST(ServicesFront, BodiesOverTheCapAreRefusedWhateverTheirFraming) {
    LiveServer s(SmallLimits());
    ASSERT_GT(s.port(), 0);
    const std::size_t over = kMaxRequestBody + 1;
    std::string chunked;
    for (std::size_t sent = 0; sent < over; sent += 65536)
        chunked += "10000\r\n" + std::string(65536, 'a') + "\r\n";
    const struct {
        const char* what;
        std::string head;
        std::string body;
        bool endStream;
    } cases[] = {
        {"length", "Content-Length: " + std::to_string(over) + "\r\n", std::string(over, 'a'),
         false},
        {"chunked", "Transfer-Encoding: chunked\r\n", chunked, false},
        {"to the end", "", std::string(over, 'a'), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Client client("127.0.0.2", s.port());
        ASSERT_TRUE(client.Send("POST /action.ashx HTTP/1.1\r\nHost: x\r\n" + c.head + "\r\n"));
        // The refusal may come before the whole body is sent.
        std::thread sender([&] {
            client.Send(c.body);
            if (c.endStream) ::shutdown(client.fd(), SHUT_WR);
        });
        const std::string reply = client.Reply();
        ::shutdown(client.fd(), SHUT_RDWR);
        sender.join();
        EXPECT_EQ(StatusOf(reply), 413) << reply;
    }
    // Under the cap, each framing reaches the route (which refuses the
    // nonsense body itself).
    EXPECT_EQ(s.Status("POST /action.ashx HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                       "3\r\nabc\r\n0\r\n\r\n"),
              400);
    EXPECT_EQ(s.Status(Get("/health")), 200);
}

TEST(ServicesFront, TrickledRequestsAreClosedAtTheirDeadline) {
    FrontLimits limits = SmallLimits();
    limits.headDeadline = std::chrono::milliseconds(1000);
    limits.bodyDeadline = std::chrono::milliseconds(1000);
    limits.bodyBytesPerSecond = std::size_t{1} << 40;
    LiveServer s(limits);
    ASSERT_GT(s.port(), 0);
    const std::string heads[] = {
        "GET /health HTTP/1.1\r\nHost: x\r\nX-Slow: " + std::string(400, 'a'),
        "POST /action.ashx HTTP/1.1\r\nContent-Length: 400\r\n\r\n" + std::string(400, 'a'),
    };
    for (const std::string& bytes : heads) {
        // A byte every 50 ms would take 20 s or more; the deadline is whole.
        Client c("127.0.0.2", s.port());
        bool closed = false;
        for (char b : bytes) {
            if (!c.Send(std::string(1, b)) || c.Closed(std::chrono::milliseconds(50))) {
                closed = true;
                break;
            }
        }
        EXPECT_TRUE(closed);
        EXPECT_EQ(s.Status(Get("/health")), 200);
    }
}

TEST(ServicesFront, OneAddressCannotCrowdOutTheOthers) {
    FrontLimits limits = SmallLimits();
    limits.trustedProxies = {"127.0.0.3"};
    LiveServer s(limits);
    ASSERT_GT(s.port(), 0);
    const int perClient = FrontLimits{}.maxClientConnections;

    // 300 connections of one address each start a request and stall.
    std::vector<std::unique_ptr<Client>> crowd;
    for (int i = 0; i < 300; ++i) {
        crowd.push_back(std::make_unique<Client>("127.0.0.2", s.port()));
        crowd.back()->Send("GET /health HTTP/1.1\r\n");
    }
    EXPECT_EQ(Refused(crowd, 300 - perClient), 300 - perClient);
    // Another address is served meanwhile.
    EXPECT_EQ(s.Status(Get("/health")), 200);
    EXPECT_EQ(s.Status(Get("/health"), "127.0.0.4"), 200);

    // A trusted proxy is not held to the limit; the clients behind it are.
    std::vector<std::unique_ptr<Client>> viaProxy;
    int proxiedOk = 0;
    for (int i = 0; i < perClient + 8; ++i) {
        viaProxy.push_back(std::make_unique<Client>("127.0.0.3", s.port()));
        viaProxy.back()->Send(
            Get("/health", "X-Forwarded-For: 10.0.0." + std::to_string(i) + "\r\n"));
        if (StatusOf(viaProxy.back()->Reply()) == 200) ++proxiedOk;
    }
    EXPECT_EQ(proxiedOk, perClient + 8);
    std::vector<std::unique_ptr<Client>> oneBehind;
    for (int i = 0; i < perClient + 2; ++i) {
        oneBehind.push_back(std::make_unique<Client>("127.0.0.3", s.port()));
        // A body that does not come: the request stays in flight.
        oneBehind.back()->Send(
            "POST /action.ashx HTTP/1.1\r\nX-Forwarded-For: 10.9.9.9\r\nContent-Length: 9\r\n\r\n");
    }
    EXPECT_EQ(Refused(oneBehind, 2), 2);
    EXPECT_EQ(s.Status(Get("/health", "X-Forwarded-For: 10.9.9.8\r\n"), "127.0.0.3"), 200);
}

}  // namespace
