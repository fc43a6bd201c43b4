// bench_services [rounds] [seconds]: starts kiv-services (a fresh data folder,
// port 0) and, when installed, nginx on a free loopback port with a
// temporary configuration serving the same bytes as the help page, and drives
// both over raw sockets, each client from a loopback address of its own.
//   1. A read (GET /help.html) and a write (POST /action.ashx, a statistics
//      action: one synced insert) at 1, 16, 64 and 200 clients, with
//      kept-alive connections and with one connection per request, for
//      `seconds` (1 by default) per measurement and `rounds` (5) paired
//      rounds; the read of nginx runs beside the read of kiv-services in
//      each round, the one going first alternates. Prints the median
//      requests per second, p50 and p99 of each, and the median of the
//      per-round ratios kiv-services / nginx (goal: at least 0.5; kept-alive
//      p50 under 5 ms).
//   2. Attacks, each bounded in time, while /health is asked every 100 ms
//      from another address: 300 connections from one address, and 300 from
//      300 addresses, sending a header byte every 3 s for 15 s; 20,000 loads
//      of the feedback form (which hands out a form token each) and 2,000 of
//      the QR page from one address, then the form and the QR page from
//      another. Prints how /health fared; exits 1 when it missed an answer or
//      the pages failed afterwards.

#include "bench/support/bench_stats.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using kivbench::Median;

const std::string kStatsKey = "Pqr@Zk#415#NORTH";
const int kClientCounts[] = {1, 16, 64, 200};
constexpr auto kReplyWait = std::chrono::seconds(10);

// Client i's own loopback address, so that the per-address limits see
// separate clients as they would on a network.
std::string ClientAddress(int i) { return "127.0.1." + std::to_string(1 + i % 250); }

class Connection {
public:
    Connection(const std::string& from, int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, from.c_str(), &a.sin_addr);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // Closing with a reset leaves no TIME_WAIT behind on the client side,
        // so connection-per-request rounds do not run out of ports.
        const linger l{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Connection() { ::close(fd_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    bool ok() const { return ok_; }
    int fd() const { return fd_; }

    bool Send(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return ok_ = false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    // The status of one reply (0 when none came); *closing when the server
    // said it closes the connection.
    int Reply(bool* closing, std::chrono::milliseconds wait = kReplyWait) {
        const auto end = Clock::now() + wait;
        for (;;) {
            const auto head = in_.find("\r\n\r\n");
            if (head != std::string::npos) {
                std::size_t length = 0;
                const auto at = in_.find("Content-Length: ");
                if (at != std::string::npos && at < head)
                    length = std::strtoul(in_.c_str() + at + 16, nullptr, 10);
                if (in_.size() >= head + 4 + length) {
                    const int status = std::atoi(in_.c_str() + 9);
                    *closing = in_.find("Connection: close") < head ||
                               in_.find("connection: close") < head;
                    in_.erase(0, head + 4 + length);
                    return status;
                }
            }
            const auto left = std::max<long long>(
                0, std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count());
            pollfd p{fd_, POLLIN, 0};
            char buffer[65536];
            ssize_t n = 0;
            if (::poll(&p, 1, static_cast<int>(left)) <= 0 ||
                (n = ::recv(fd_, buffer, sizeof buffer, 0)) <= 0) {
                ok_ = false;
                return 0;
            }
            in_.append(buffer, static_cast<std::size_t>(n));
        }
    }

private:
    int fd_;
    bool ok_ = false;
    std::string in_;
};

// The request with "Connection: close" added to its head.
std::string Closing(const std::string& request) {
    return std::string(request).insert(request.find("\r\n\r\n") + 2, "Connection: close\r\n");
}

struct Figures {
    double rate = 0;
    double p50 = 0;  // milliseconds
    double p99 = 0;
    long errors = 0;
};

// `clients` threads send `request` for the given time, each on one kept-alive
// connection or on a new one per request.
Figures Measure(int port, const std::string& request, int clients, bool keepAlive, double seconds) {
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
    std::atomic<long> errors{0};
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    Clock::time_point end;
    std::vector<std::thread> threads;
    const std::string sent = keepAlive ? request : Closing(request);
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            auto& mine = latencies[static_cast<std::size_t>(c)];
            mine.reserve(1 << 16);
            ++ready;
            while (!go) std::this_thread::yield();
            std::unique_ptr<Connection> conn;
            while (Clock::now() < end) {
                const auto start = Clock::now();
                if (!conn) conn = std::make_unique<Connection>(ClientAddress(c), port);
                bool closing = false;
                const int status = conn->ok() && conn->Send(sent) ? conn->Reply(&closing) : 0;
                if (status != 200) {
                    ++errors;
                    conn.reset();
                    continue;
                }
                mine.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                if (!keepAlive || closing || !conn->ok()) conn.reset();
            }
        });
    }
    while (ready < clients) std::this_thread::yield();
    const auto start = Clock::now();
    end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    go = true;
    for (auto& t : threads) t.join();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (auto& v : latencies) all.insert(all.end(), v.begin(), v.end());
    std::sort(all.begin(), all.end());
    Figures f;
    f.errors = errors;
    f.rate = all.size() / wall;
    if (!all.empty()) {
        f.p50 = all[all.size() / 2];
        f.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    }
    return f;
}

std::string EncryptAction(const std::string& json) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr,
                       reinterpret_cast<const unsigned char*>(kStatsKey.data()), nullptr);
    std::string out(json.size() + 16, '\0');
    int n = 0, tail = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    EVP_EncryptUpdate(ctx, o, &n, reinterpret_cast<const unsigned char*>(json.data()),
                      static_cast<int>(json.size()));
    EVP_EncryptFinal_ex(ctx, o + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<std::size_t>(n + tail));
    std::string b64(4 * ((out.size() + 2) / 3) + 1, '\0');
    b64.resize(static_cast<std::size_t>(EVP_EncodeBlock(
        reinterpret_cast<unsigned char*>(b64.data()),
        reinterpret_cast<const unsigned char*>(out.data()), static_cast<int>(out.size()))));
    return b64;
}

std::string WriteRequest() {
    const std::string body = EncryptAction(
        "{\"AppId\":39,\"AppApiId\":7,\"TypeId\":1,\"OsBit\":64,\"ChannelCode\":\"900\","
        "\"Version\":\"1.0.0\",\"MachineCode\":\"BENCH\",\"Os\":\"Debian GNU/Linux 12\","
        "\"AdId\":0}");
    return "POST /action.ashx HTTP/1.1\r\nHost: bench\r\nContent-Type: "
           "application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string GetRequest(const std::string& path) {
    return "GET " + path + " HTTP/1.1\r\nHost: bench\r\n\r\n";
}

// One request on a connection of its own; the status, or 0.
int Ask(int port, const std::string& path, const std::string& from = "127.0.0.1",
        std::string* body = nullptr) {
    Connection c(from, port);
    if (!c.ok() || !c.Send(Closing(GetRequest(path)))) return 0;
    if (!body) {
        bool closing = false;
        return c.Reply(&closing);
    }
    std::string all;
    char buffer[65536];
    ssize_t n;
    while ((n = ::recv(c.fd(), buffer, sizeof buffer, 0)) > 0)
        all.append(buffer, static_cast<std::size_t>(n));
    const auto head = all.find("\r\n\r\n");
    if (head == std::string::npos) return 0;
    *body = all.substr(head + 4);
    return std::atoi(all.c_str() + 9);
}

int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// nginx with a configuration of its own in dir, serving dir/root; 0 when it
// is not installed or did not start.
int StartNginx(const QString& dir, QProcess* nginx) {
    const QString program = "/usr/sbin/nginx";
    if (!QFile::exists(program)) return 0;
    const int port = FreePort();
    const std::string d = dir.toStdString();
    // Its workers drop to an unprivileged user, which must reach the files.
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    for (QString p = dir; p.size() > 1 && p != QDir::tempPath(); p = QFileInfo(p).path())
        QFile::setPermissions(p, open);
    QFile::setPermissions(dir + "/root", open);
    QFile::setPermissions(dir + "/root/help.html",
                          open & ~(QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
    std::ofstream(d + "/nginx.conf")
        << "daemon off;\nworker_processes auto;\npid " << d << "/nginx.pid;\nerror_log " << d
        << "/error.log;\nevents { worker_connections 4096; }\nhttp {\n  access_log off;\n"
        << "  keepalive_requests 500;\n  keepalive_timeout 5s;\n"
        << "  client_body_temp_path " << d << "/body;\n  proxy_temp_path " << d << "/proxy;\n"
        << "  fastcgi_temp_path " << d << "/fastcgi;\n  uwsgi_temp_path " << d << "/uwsgi;\n"
        << "  scgi_temp_path " << d << "/scgi;\n"
        << "  server {\n    listen 127.0.0.1:" << port << ";\n    root " << d << "/root;\n"
        << "    location = /help.html { default_type \"text/html; charset=utf-8\"; }\n  }\n}\n";
    nginx->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // SIGTERM, never a kill: its master takes its workers with it.
    nginx->setProgram(program);
    nginx->start(program, {"-p", dir, "-c", dir + "/nginx.conf", "-e", dir + "/error.log"});
    if (!nginx->waitForStarted(10000)) return 0;
    for (int i = 0; i < 100; ++i) {
        if (Ask(port, "/help.html") == 200) return port;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    nginx->terminate();
    nginx->waitForFinished(10000);
    return 0;
}

// Asks /health every 100 ms from its own address while running.
class HealthWatch {
public:
    explicit HealthWatch(int port)
        : thread_([this, port] {
              while (!stop_) {
                  const auto start = Clock::now();
                  ++asked_;
                  Connection c("127.0.0.1", port);
                  bool closing = false;
                  if (c.ok() && c.Send(GetRequest("/health")) &&
                      c.Reply(&closing, std::chrono::seconds(2)) == 200)
                      ++answered_;
                  const double ms =
                      std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                  slowest_ = std::max(slowest_.load(), ms);
                  std::this_thread::sleep_for(std::chrono::milliseconds(100));
              }
          }) {}
    // True when every probe was answered.
    bool Finish(const char* what) {
        stop_ = true;
        thread_.join();
        std::printf("  %-44s /health %d of %d answered, slowest %.1f ms\n", what, answered_.load(),
                    asked_.load(), slowest_.load());
        return answered_ == asked_ && asked_ > 0;
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> asked_{0}, answered_{0};
    std::atomic<double> slowest_{0};
    std::thread thread_;
};

// 300 connections that send a header byte every 3 s for 15 s.
bool SlowClients(int port, bool oneAddress) {
    HealthWatch watch(port);
    std::vector<std::unique_ptr<Connection>> slow;
    for (int i = 0; i < 300; ++i)
        slow.push_back(std::make_unique<Connection>(
            oneAddress ? std::string("127.0.0.2") : "127.0.2." + std::to_string(1 + i % 250),
            port));
    const std::string head = "GET /health HTTP/1.1\r\nHost: bench\r\nX-Slow: ";
    int refused = 0, closed = 0;
    std::vector<bool> done(slow.size());
    const auto end = Clock::now() + std::chrono::seconds(15);
    for (std::size_t b = 0; Clock::now() < end; ++b) {
        for (std::size_t i = 0; i < slow.size(); ++i) {
            if (done[i]) continue;
            pollfd p{slow[i]->fd(), POLLIN, 0};
            if (::poll(&p, 1, 0) > 0) {
                bool closing = false;
                const int status = slow[i]->Reply(&closing, std::chrono::milliseconds(100));
                done[i] = true;
                (status == 503 ? refused : closed)++;
                continue;
            }
            slow[i]->Send(std::string(1, b < head.size() ? head[b] : 'a'));
        }
        for (int t = 0; t < 30 && Clock::now() < end; ++t)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    char what[96];
    std::snprintf(what, sizeof what, "slow clients, %s: %d refused, %d closed",
                  oneAddress ? "1 address" : "300 addresses", refused, closed);
    return watch.Finish(what);
}

// `count` loads of path from one address on kept-alive connections; then the
// pages from another address.
bool Fill(int port, const std::string& path, int count) {
    HealthWatch watch(port);
    std::atomic<int> next{0}, failed{0};
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            std::unique_ptr<Connection> c;
            while (next++ < count && Clock::now() - start < std::chrono::seconds(60)) {
                if (!c) c = std::make_unique<Connection>("127.0.0.3", port);
                bool closing = false;
                if (!c->ok() || !c->Send(GetRequest(path)) || c->Reply(&closing) != 200) {
                    ++failed;
                    c.reset();
                } else if (closing) {
                    c.reset();
                }
            }
        });
    for (auto& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const int form = Ask(port, "/msg/?a=0&t=0&appid=1007", "127.0.0.4");
    const int qr = Ask(port, "/login_official/login_qr.html", "127.0.0.4");
    char what[120];
    std::snprintf(what, sizeof what, "%d x %s in %.1f s, %d failed; then form %d, QR %d",
                  std::min(count, next.load()), path.c_str(), seconds, failed.load(), form, qr);
    return watch.Finish(what) && form == 200 && qr == 200;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const double seconds = argc > 2 ? std::max(0.2, std::atof(argv[2])) : 1.0;

    QTemporaryDir temp;
    QProcess server;
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start(KIV_BENCH_APP_BIN_DIR "/kiv-services",
                 {"--listen", "127.0.0.1:0", "--data", temp.filePath("data")});
    if (!server.waitForStarted(10000) || !server.waitForReadyRead(10000)) {
        std::fprintf(stderr, "kiv-services did not start\n");
        return 1;
    }
    const int port = QString::fromUtf8(server.readLine()).trimmed().section(':', -1).toInt();

    // nginx serves the very bytes of the help page.
    const std::string readPath = "/help.html?product_id=7";
    std::string page;
    if (Ask(port, readPath, "127.0.0.1", &page) != 200) {
        std::fprintf(stderr, "kiv-services does not serve %s\n", readPath.c_str());
        return 1;
    }
    QDir().mkpath(temp.filePath("nginx/root"));
    std::ofstream(temp.filePath("nginx/root/help.html").toStdString(), std::ios::binary) << page;
    QProcess nginx;
    const int nginxPort = StartNginx(temp.filePath("nginx"), &nginx);
    std::printf("kiv-services on %d, nginx on %d (%s), %d rounds of %.1f s, read %zu bytes\n", port,
                nginxPort, nginxPort ? "anchor" : "not installed: no anchor", rounds, seconds,
                page.size());

    const std::string read = GetRequest(readPath), write = WriteRequest();
    std::printf("\n%-9s %7s | %-28s | %-28s | %-7s | %-28s\n", "", "", "read kiv-services",
                "read nginx", "ratio", "write kiv-services");
    std::printf("%-9s %7s | %9s %8s %9s | %9s %8s %9s | %7s | %9s %8s %9s\n", "mode", "clients",
                "req/s", "p50 ms", "p99 ms", "req/s", "p50 ms", "p99 ms", "", "req/s", "p50 ms",
                "p99 ms");
    long errors = 0;
    for (const bool keepAlive : {true, false}) {
        for (const int clients : kClientCounts) {
            std::vector<double> kr, k50, k99, nr, n50, n99, ratios, wr, w50, w99;
            for (int r = 0; r < rounds; ++r) {
                Figures k, n;
                const auto nginxRound = [&] {
                    if (nginxPort) n = Measure(nginxPort, read, clients, keepAlive, seconds);
                };
                if (r % 2) nginxRound();
                k = Measure(port, read, clients, keepAlive, seconds);
                if (!(r % 2)) nginxRound();
                const Figures w = Measure(port, write, clients, keepAlive, seconds);
                errors += k.errors + w.errors;
                kr.push_back(k.rate), k50.push_back(k.p50), k99.push_back(k.p99);
                nr.push_back(n.rate), n50.push_back(n.p50), n99.push_back(n.p99);
                wr.push_back(w.rate), w50.push_back(w.p50), w99.push_back(w.p99);
                if (n.rate > 0) ratios.push_back(k.rate / n.rate);
            }
            std::printf(
                "%-9s %7d | %9.0f %8.2f %9.2f | %9.0f %8.2f %9.2f | %7.2f | %9.0f %8.2f %9.2f\n",
                keepAlive ? "kept" : "per-req", clients, Median(kr), Median(k50), Median(k99),
                Median(nr), Median(n50), Median(n99), Median(ratios), Median(wr), Median(w50),
                Median(w99));
            std::fflush(stdout);
        }
    }
    std::printf(
        "failed requests of kiv-services: %ld (goal: read ratio >= 0.5, kept-alive p50 < "
        "5 ms)\n",
        errors);

    std::printf("\nattacks (bounded), with /health asked every 100 ms from another address:\n");
    bool healthy = SlowClients(port, true);
    healthy = SlowClients(port, false) && healthy;
    healthy = Fill(port, "/msg/?a=0&t=0&appid=1007", 20000) && healthy;
    healthy = Fill(port, "/login_official/login_qr.html", 2000) && healthy;
    std::printf("attacks: %s\n",
                healthy ? "absorbed, /health answered throughout" : "NOT absorbed");

    if (nginxPort) {
        nginx.terminate();
        nginx.waitForFinished(10000);
    }
    server.terminate();
    server.waitForFinished(10000);
    return healthy ? 0 : 1;
}
