#include "services/front_door.h"

#include "services/request_framer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace kiv::services {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kListenBacklog = 1024;
// Descriptors kept back from the connection limit for the database, files
// and the process's own needs.
constexpr int kSpareDescriptors = 64;
constexpr std::size_t kReadChunk = 64 * 1024;
// One connection reads at most this much before the others get their turn.
constexpr std::size_t kReadPerTurn = 256 * 1024;
// A reply is sent once this much of it is gathered.
constexpr std::size_t kWriteGather = 256 * 1024;
constexpr auto kSweepInterval = std::chrono::milliseconds(100);

// Refusals written straight from the event loop; the body "0" reads as a
// refusal to a client that counts the reply as a number, as the routes' own.
std::string Canned(int status, const char* reason) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 1\r\n"
           "Connection: close\r\n\r\n0";
}

std::string AddressOf(const sockaddr_storage& sa, int* port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (sa.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(sa);
        inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
        *port = ntohs(a.sin_port);
        return text;
    }
    const auto& a = reinterpret_cast<const sockaddr_in6&>(sa);
    inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
    *port = ntohs(a.sin6_port);
    std::string s = text;
    // An IPv4 client of a dual-stack socket counts as its IPv4 address.
    if (s.rfind("::ffff:", 0) == 0 && s.find('.') != std::string::npos) s = s.substr(7);
    return s;
}

// The client a trusted proxy speaks for: the right-most forwarded address
// that is not itself a trusted proxy.
std::string ForwardedClient(const std::string& header, const std::vector<std::string>& trusted,
                            const std::string& peer) {
    std::size_t end = header.size();
    while (end > 0) {
        const auto comma = header.rfind(',', end - 1);
        const std::size_t start = comma == std::string::npos ? 0 : comma + 1;
        std::string item = header.substr(start, end - start);
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        if (!item.empty() && std::find(trusted.begin(), trusted.end(), item) == trusted.end())
            return item;
        if (comma == std::string::npos) break;
        end = comma;
    }
    return peer;
}

int OpenDescriptorLimit() {
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return 1 << 20;
    return static_cast<int>(std::min<rlim_t>(r.rlim_cur, 1 << 20));
}

}  // namespace

class FrontDoor::Impl {
public:
    Impl(FrontLimits limits, RequestHandler handler)
        : limits_(std::move(limits)), handler_(std::move(handler)) {
        limits_.workers = std::max(1, limits_.workers);
        limits_.maxConnections = std::max(
            1, std::min(limits_.maxConnections, OpenDescriptorLimit() - kSpareDescriptors));
        // Requests on connections that have already been served may take at
        // most three quarters of the workers; the rest wait for new clients.
        repeatWorkers_ = std::max(1, limits_.workers - limits_.workers / 4);
        // Made here, so that Stop() from another thread never meets them half set up.
        epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
        wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        bodyDeadline_ = limits_.bodyDeadline +
                        std::chrono::seconds(limits_.maxBody /
                                             std::max<std::size_t>(1, limits_.bodyBytesPerSecond));
    }

    ~Impl() {
        if (listenFd_ >= 0) ::close(listenFd_);
        if (wakeFd_ >= 0) ::close(wakeFd_);
        if (epollFd_ >= 0) ::close(epollFd_);
    }

    int Bind(const std::string& host, int port) {
        const bool v6 = host.find(':') != std::string::npos;
        const int fd =
            ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_storage sa{};
        socklen_t len = 0;
        if (v6) {
            auto& a = reinterpret_cast<sockaddr_in6&>(sa);
            a.sin6_family = AF_INET6;
            a.sin6_port = htons(static_cast<std::uint16_t>(port));
            if (inet_pton(AF_INET6, host.c_str(), &a.sin6_addr) != 1) return ::close(fd), -1;
            len = sizeof a;
        } else {
            auto& a = reinterpret_cast<sockaddr_in&>(sa);
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<std::uint16_t>(port));
            if (inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1) return ::close(fd), -1;
            len = sizeof a;
        }
        if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), len) != 0 ||
            ::listen(fd, kListenBacklog) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
            ::close(fd);
            return -1;
        }
        int bound = 0;
        AddressOf(sa, &bound);
        listenFd_ = fd;
        return bound;
    }

    int ListeningSocket() const { return listenFd_; }

    bool Run() {
        if (listenFd_ < 0 || epollFd_ < 0 || wakeFd_ < 0) return false;
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.ptr = &listenFd_;
        ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &ev);
        ev.data.ptr = &wakeFd_;
        ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &ev);

        std::vector<std::thread> workers;
        for (int i = 0; i < limits_.workers; ++i) workers.emplace_back([this] { Work(); });

        std::vector<epoll_event> events(256);
        auto nextSweep = Clock::now() + kSweepInterval;
        while (!stopping_) {
            const int n = ::epoll_wait(epollFd_, events.data(), static_cast<int>(events.size()),
                                       static_cast<int>(kSweepInterval.count()));
            bool woken = false;
            for (int i = 0; i < n; ++i) {
                void* p = events[static_cast<std::size_t>(i)].data.ptr;
                if (p == &listenFd_) {
                    AcceptAll();
                } else if (p == &wakeFd_) {
                    woken = true;
                } else {
                    // A switched-off connection may still report a hang-up
                    // once; a worker may have it.
                    auto& c = *static_cast<Connection*>(p);
                    if (!c.busy.load(std::memory_order_acquire) && c.armed) ReadFrom(c);
                }
            }
            // After the batch: it closes connections the batch may still name.
            if (woken) TakeReturned();
            const auto now = Clock::now();
            if (now >= nextSweep) {
                CloseExpired(now);
                nextSweep = now + kSweepInterval;
                ResumeAccepting();
            }
        }

        {
            std::lock_guard lock(jobsMutex_);
            workersStop_ = true;
        }
        jobsReady_.notify_all();
        for (auto& t : workers) t.join();
        std::vector<Connection*> all;
        for (auto& [c, owned] : connections_) all.push_back(c);
        for (Connection* c : all) Close(*c);
        return true;
    }

    void Stop() {
        stopping_ = true;
        if (wakeFd_ >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
        }
    }

private:
    enum class Phase { Idle, Head, Body, Working };

    struct Connection : Exchange {
        Impl* door = nullptr;
        int fd = -1;
        std::string peer;
        int port = 0;
        bool proxied = false;  // the peer is a trusted proxy
        std::string client;    // what the per-client limit counts
        bool clientCounted = false;
        bool registered = false;  // in the epoll set
        bool armed = false;       // and read from
        // A worker has it; until the worker clears this, the event loop
        // touches nothing else of it.
        std::atomic<bool> busy{false};
        Phase phase = Phase::Head;
        Clock::time_point deadline;
        std::string in;
        RequestFramer framer;
        bool ended = false;
        int served = 0;
        // While a worker has it:
        std::string request;
        bool last = false;
        bool close = false;
        bool failed = false;
        std::string out;
        std::size_t sent = 0;
        Clock::time_point replyStart;

        Connection(Impl* d, std::size_t maxHead, std::size_t maxBody)
            : door(d), framer(maxHead, maxBody) {}
        const std::string& Request() const override { return request; }
        const std::string& Client() const override { return client; }
        int ClientPort() const override { return port; }
        int Socket() const override { return fd; }
        bool LastRequest() const override { return last; }
        void CloseAfter() override { close = true; }
        bool Write(const char* data, std::size_t size) override {
            if (failed) return false;
            out.append(data, size);
            return out.size() < kWriteGather || Flush();
        }
        // Sends what is gathered, waiting for the client no longer than the
        // reply's deadline.
        bool Flush() {
            std::size_t done = 0;
            while (done < out.size()) {
                const ssize_t n = ::send(fd, out.data() + done, out.size() - done, MSG_NOSIGNAL);
                if (n > 0) {
                    done += static_cast<std::size_t>(n);
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
                const auto limit = replyStart + door->limits_.replyDeadline +
                                   std::chrono::seconds(
                                       (sent + out.size()) /
                                       std::max<std::size_t>(1, door->limits_.replyBytesPerSecond));
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now())
                        .count();
                if (left <= 0) break;
                pollfd p{fd, POLLOUT, 0};
                if (::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000))) < 0 &&
                    errno != EINTR)
                    break;
            }
            sent += done;
            const bool ok = done == out.size();
            out.clear();
            if (!ok) failed = close = true;
            return ok;
        }
    };

    void PauseAccepting() {
        if (acceptPaused_) return;
        ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, listenFd_, nullptr);
        acceptPaused_ = true;
    }

    void ResumeAccepting() {
        if (!acceptPaused_) return;
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.ptr = &listenFd_;
        if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &ev) == 0) acceptPaused_ = false;
    }

    void AcceptAll() {
        for (;;) {
            sockaddr_storage sa{};
            socklen_t len = sizeof sa;
            const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&sa), &len,
                                     SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                // Out of descriptors or memory: the waiting connection stays
                // queued and the listener would report it again at once, so
                // it is left alone until the next sweep instead of spinning.
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                    PauseAccepting();
                return;
            }
            // Replies leave in one write, but a reply gathered past the first
            // send must not wait for the client's delayed acknowledgement.
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            int port = 0;
            const std::string peer = AddressOf(sa, &port);
            const bool proxied =
                std::find(limits_.trustedProxies.begin(), limits_.trustedProxies.end(), peer) !=
                limits_.trustedProxies.end();
            if (static_cast<int>(connections_.size()) >= limits_.maxConnections ||
                (!proxied && perClient_[peer] >= limits_.maxClientConnections)) {
                if (!proxied && perClient_[peer] == 0) perClient_.erase(peer);
                Refuse(fd, 503, "Service Unavailable");
                continue;
            }
            auto owned = std::make_unique<Connection>(this, limits_.maxHead, limits_.maxBody);
            Connection& c = *owned;
            c.fd = fd;
            c.peer = peer;
            c.port = port;
            c.proxied = proxied;
            c.client = peer;
            if (!proxied) {
                ++perClient_[peer];
                c.clientCounted = true;
            }
            c.phase = Phase::Head;
            c.deadline = Clock::now() + limits_.headDeadline;
            connections_.emplace(&c, std::move(owned));
            Watch(c);
        }
    }

    static void Refuse(int fd, int status, const char* reason) {
        const std::string reply = Canned(status, reason);
        [[maybe_unused]] auto n = ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
    }

    // Connections stay in the epoll set from accept to close; reading is
    // switched on and off by modifying their events.
    void Watch(Connection& c) {
        if (c.armed) return;
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP;
        ev.data.ptr = &c;
        if (::epoll_ctl(epollFd_, c.registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, c.fd, &ev) == 0)
            c.registered = c.armed = true;
    }

    void Unwatch(Connection& c) {
        if (!c.armed) return;
        // One-shot: even a hang-up is reported at most once while off.
        epoll_event ev{};
        ev.events = EPOLLONESHOT;
        ev.data.ptr = &c;
        ::epoll_ctl(epollFd_, EPOLL_CTL_MOD, c.fd, &ev);
        c.armed = false;
    }

    void Release(Connection& c) {
        if (!c.clientCounted) return;
        const auto it = perClient_.find(c.client);
        if (it != perClient_.end() && --it->second <= 0) perClient_.erase(it);
        c.clientCounted = false;
    }

    void Close(Connection& c) {
        if (c.registered) ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, c.fd, nullptr);
        ::close(c.fd);
        Release(c);
        buffered_ -= c.in.size();
        connections_.erase(&c);
    }

    void CloseWith(Connection& c, int status, const char* reason) {
        const std::string reply = Canned(status, reason);
        [[maybe_unused]] auto n = ::send(c.fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::shutdown(c.fd, SHUT_WR);
        Close(c);
    }

    void ReadFrom(Connection& c) {
        char buffer[kReadChunk];
        std::size_t got = 0;
        while (got < kReadPerTurn) {
            const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                c.in.append(buffer, static_cast<std::size_t>(n));
                got += static_cast<std::size_t>(n);
                buffered_ += static_cast<std::size_t>(n);
                // Less than asked for: the socket is most likely empty, and
                // if not, the level-triggered set says so again.
                if (static_cast<std::size_t>(n) < sizeof buffer) break;
                continue;
            }
            if (n == 0) {
                c.ended = true;
                // Nothing more will come; stop the level-triggered wake-ups.
                Unwatch(c);
            } else if (errno == EINTR) {
                continue;
            } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
                return Close(c);
            }
            break;
        }
        if (buffered_ > limits_.maxBuffered) return CloseWith(c, 503, "Service Unavailable");
        if (c.phase == Phase::Idle && !c.in.empty()) {
            c.phase = Phase::Head;
            c.deadline = Clock::now() + limits_.headDeadline;
        }
        Advance(c);
    }

    void Advance(Connection& c) {
        using State = RequestFramer::State;
        const bool hadHead = c.framer.HeadDone();
        State s = c.in.empty() ? State::NeedMore : c.framer.Scan(c.in);
        if (!hadHead && c.framer.HeadDone()) {
            c.phase = Phase::Body;
            c.deadline = Clock::now() + bodyDeadline_;
            if (c.proxied) {
                c.client = ForwardedClient(c.framer.ForwardedFor(), limits_.trustedProxies, c.peer);
                if (perClient_[c.client] >= limits_.maxClientConnections) {
                    if (perClient_[c.client] == 0) perClient_.erase(c.client);
                    return CloseWith(c, 503, "Service Unavailable");
                }
                ++perClient_[c.client];
                c.clientCounted = true;
            }
            if (s == State::NeedMore && c.framer.WantsContinue() && !c.ended) {
                static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
                [[maybe_unused]] auto n =
                    ::send(c.fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL);
            }
        }
        if (s == State::NeedMore && c.ended) {
            if (c.in.empty() && c.phase == Phase::Idle) return Close(c);
            if (c.in.empty() && !c.framer.HeadDone()) return Close(c);
            s = c.framer.Ended(c.in);
        }
        switch (s) {
            case State::NeedMore:
                return;
            case State::Complete:
                return Dispatch(c);
            case State::BadRequest:
                return CloseWith(c, 400, "Bad Request");
            case State::HeadTooLarge:
                return CloseWith(c, 431, "Request Header Fields Too Large");
            case State::BodyTooLarge:
                return CloseWith(c, 413, "Payload Too Large");
        }
    }

    void Dispatch(Connection& c) {
        const std::size_t size = c.framer.RequestSize();
        c.request.assign(c.in, 0, size);
        c.in.erase(0, size);
        buffered_ -= size;
        Unwatch(c);
        c.phase = Phase::Working;
        c.busy.store(true, std::memory_order_relaxed);
        ++c.served;
        c.last = c.served >= limits_.keepAliveRequests || c.ended || stopping_;
        c.close = c.failed = false;
        c.sent = 0;
        c.out.clear();
        {
            std::lock_guard lock(jobsMutex_);
            (c.served > 1 ? repeatJobs_ : freshJobs_).push_back(&c);
        }
        jobsReady_.notify_one();
    }

    void Work() {
        for (;;) {
            Connection* c = nullptr;
            bool repeat = false;
            {
                std::unique_lock lock(jobsMutex_);
                jobsReady_.wait(lock, [this] {
                    return workersStop_ || !freshJobs_.empty() ||
                           (!repeatJobs_.empty() && busyRepeat_ < repeatWorkers_);
                });
                if (workersStop_) return;
                if (!freshJobs_.empty()) {
                    c = freshJobs_.front();
                    freshJobs_.pop_front();
                } else {
                    c = repeatJobs_.front();
                    repeatJobs_.pop_front();
                    repeat = true;
                    ++busyRepeat_;
                }
            }
            c->replyStart = Clock::now();
            handler_(*c);
            if (!c->out.empty()) c->Flush();
            if (c->last) c->close = true;
            if (KeepReading(*c)) {
                if (repeat) {
                    std::lock_guard lock(jobsMutex_);
                    --busyRepeat_;
                }
                if (repeat) jobsReady_.notify_one();
                continue;
            }
            bool wake;
            {
                std::lock_guard lock(jobsMutex_);
                if (repeat) --busyRepeat_;
                // The event loop takes all returned connections at once: one
                // wake-up for the first is enough.
                wake = returned_.empty();
                returned_.push_back(c);
            }
            if (repeat) jobsReady_.notify_one();
            if (wake) {
                const std::uint64_t one = 1;
                [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
            }
        }
    }

    // The common end of a kept-alive request, done by the worker itself: the
    // connection waits for its next request without a round through the
    // event loop. Connections that close, sent more already, or are counted
    // by a forwarded address go back to the loop instead.
    bool KeepReading(Connection& c) {
        if (c.close || c.ended || c.proxied || !c.in.empty() || stopping_) return false;
        c.request.clear();
        c.framer.Reset();
        c.phase = Phase::Idle;
        c.deadline = Clock::now() + limits_.keepAliveIdle;
        c.armed = false;
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP;
        ev.data.ptr = &c;
        if (::epoll_ctl(epollFd_, EPOLL_CTL_MOD, c.fd, &ev) != 0) return false;
        c.armed = true;
        // Until this store an event for it is passed over (and, level
        // triggered, reported again).
        c.busy.store(false, std::memory_order_release);
        return true;
    }

    void TakeReturned() {
        std::uint64_t count = 0;
        [[maybe_unused]] auto n = ::read(wakeFd_, &count, sizeof count);
        std::vector<Connection*> back;
        {
            std::lock_guard lock(jobsMutex_);
            back.swap(returned_);
        }
        for (Connection* c : back) {
            c->busy.store(false, std::memory_order_relaxed);
            c->request.clear();
            c->request.shrink_to_fit();
            if (c->close || c->ended) {
                ::shutdown(c->fd, SHUT_WR);
                Close(*c);
                continue;
            }
            if (c->proxied) Release(*c);
            c->framer.Reset();
            c->phase = Phase::Idle;
            c->deadline = Clock::now() + limits_.keepAliveIdle;
            Watch(*c);
            // A client may have sent its next request already.
            if (!c->in.empty()) {
                c->phase = Phase::Head;
                c->deadline = Clock::now() + limits_.headDeadline;
                Advance(*c);
            }
        }
    }

    void CloseExpired(Clock::time_point now) {
        std::vector<Connection*> late;
        for (auto& [c, owned] : connections_)
            if (!c->busy.load(std::memory_order_acquire) && now >= c->deadline) late.push_back(c);
        for (Connection* c : late) {
            if (c->phase == Phase::Idle)
                Close(*c);
            else
                CloseWith(*c, 408, "Request Timeout");
        }
    }

    FrontLimits limits_;
    RequestHandler handler_;
    int repeatWorkers_ = 1;
    std::chrono::milliseconds bodyDeadline_{};
    int listenFd_ = -1;
    int epollFd_ = -1;
    bool acceptPaused_ = false;  // the listener is out of the loop until the next sweep
    int wakeFd_ = -1;            // Stop() and the workers wake the event loop through it
    std::atomic<bool> stopping_{false};

    // Only the event loop's thread touches these.
    std::unordered_map<Connection*, std::unique_ptr<Connection>> connections_;
    std::map<std::string, int> perClient_;
    std::size_t buffered_ = 0;

    std::mutex jobsMutex_;
    std::condition_variable jobsReady_;
    std::deque<Connection*> freshJobs_;
    std::deque<Connection*> repeatJobs_;
    int busyRepeat_ = 0;
    bool workersStop_ = false;
    std::vector<Connection*> returned_;
};

FrontDoor::FrontDoor(FrontLimits limits, RequestHandler handler)
    : impl_(std::make_unique<Impl>(std::move(limits), std::move(handler))) {}
FrontDoor::~FrontDoor() = default;
int FrontDoor::Bind(const std::string& host, int port) { return impl_->Bind(host, port); }
int FrontDoor::ListeningSocket() const { return impl_->ListeningSocket(); }
bool FrontDoor::Run() { return impl_->Run(); }
void FrontDoor::Stop() { impl_->Stop(); }

}  // namespace kiv::services
