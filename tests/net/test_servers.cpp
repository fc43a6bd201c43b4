#include "test_servers.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace nettest {
namespace {

// Runs openssl in dir with stdout and stderr merged, waiting at most 30 seconds; a time-out or a
// non-zero exit code prints the command line and its output, then gives false.
bool RunOpenssl(const QString& dir, const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("openssl", args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        fprintf(stderr, "openssl %s failed: %s\n", args.join(' ').toLocal8Bit().constData(),
                p.readAll().constData());
        return false;
    }
    return true;
}

bool MakeCa(const QString& dir, const QString& name) {
    return RunOpenssl(
        dir, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
              "-keyout", name + ".key", "-out", name + ".pem", "-subj", "/CN=" + name, "-days", "2",
              "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
              "keyUsage=critical,keyCertSign,cRLSign"});
}

bool MakeLeaf(const QString& dir, const QString& ca, const QString& name, const QString& san) {
    QFile ext(QDir(dir).filePath(name + ".ext"));
    if (!ext.open(QIODevice::WriteOnly)) return false;
    ext.write(("subjectAltName=" + san + "\nextendedKeyUsage=serverAuth\n").toUtf8());
    ext.close();
    // && short-circuits, so signing runs only when the key and request were made.
    return RunOpenssl(dir,
                      {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                       "-keyout", name + ".key", "-out", name + ".csr", "-subj", "/CN=" + name}) &&
           RunOpenssl(dir, {"x509", "-req", "-in", name + ".csr", "-CA", ca + ".pem", "-CAkey",
                            ca + ".key", "-set_serial", "7", "-days", "2", "-out", name + ".pem",
                            "-extfile", name + ".ext"});
}

}  // namespace

TestCerts::TestCerts() {
    const QString d = dir_.path();
    // Each leaf needs its CA's files already on disk, so the CAs come first; the first failing
    // step leaves ok_ false and skips the rest.
    ok_ = dir_.isValid() && MakeCa(d, "ca") && MakeCa(d, "stranger-ca") &&
          MakeLeaf(d, "ca", "server", "IP:127.0.0.1,DNS:localhost") &&
          MakeLeaf(d, "ca", "wrongname", "DNS:elsewhere.invalid") &&
          MakeLeaf(d, "stranger-ca", "stranger", "IP:127.0.0.1,DNS:localhost");
    // The stranger's key pairs with its own certificate.
}

std::string TestCerts::caFile() const { return dir() + "/ca.pem"; }
std::string TestCerts::certFile() const { return dir() + "/server.pem"; }
std::string TestCerts::keyFile() const { return dir() + "/server.key"; }
std::string TestCerts::wrongNameCert() const { return dir() + "/wrongname.pem"; }
std::string TestCerts::strangerCert() const { return dir() + "/stranger.pem"; }

HttpServer::HttpServer() : server_(std::make_unique<httplib::Server>()) {}

HttpServer::HttpServer(const std::string& certFile, const std::string& keyFile)
    : server_(std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str())),
      tls_(true) {}

void HttpServer::Start() {
    // Binding happens here rather than inside listen so port_ is known before the listening thread
    // starts and url() can be built at once.
    port_ = server_->bind_to_any_port("127.0.0.1");
    // listen_after_bind blocks until stop(), hence its own thread; the lambda captures this, which
    // the destructor's join keeps valid.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Waits at most about one second (500 × 2 ms) for the server to report running, and returns
    // either way.
    for (int i = 0; i < 500 && !server_->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

HttpServer::~HttpServer() {
    // stop() makes listen_after_bind return; without it the join below would wait for ever.
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string HttpServer::url(const std::string& path) const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

RawServer::RawServer(Handler handler) : handler_(std::move(handler)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The zeroed address leaves port 0, so the kernel picks a free port; getsockname reads the
    // chosen one back into addr.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listenFd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last because AcceptLoop reads listenFd_ and the handler, which must be set first.
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

RawServer::~RawServer() {
    // Setting stopping_ ends AcceptLoop within one 20 ms poll, and joining it before the swap
    // below means no worker or descriptor can be added after the lists are taken.
    stopping_ = true;
    if (acceptThread_.joinable()) acceptThread_.join();
    ::close(listenFd_);
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // shutdown wakes workers waiting in recv or poll, so their reads end; the threads are
        // moved out under the lock and joined outside it.
        for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
        workers.swap(workers_);
    }
    for (auto& t : workers) t.join();
    // Descriptors are closed only after every worker has returned, so no handler can touch a
    // closed or reused number.
    for (int fd : fds_) ::close(fd);
}

void RawServer::AcceptLoop() {
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        // The 20 ms poll keeps the loop checking stopping_; time-outs and errors just go round
        // again.
        if (::poll(&p, 1, 20) <= 0) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Counted as soon as accept succeeds, before any handler runs, so a test can tell whether
        // a connection was made at all.
        ++connections_;
        std::lock_guard<std::mutex> lock(mutex_);
        fds_.push_back(fd);
        // The descriptor stays with the server: fds_ lets the destructor shut it down and close
        // it, so handlers do not close it themselves.
        workers_.emplace_back([this, fd] { handler_(fd, *this); });
    }
}

std::string RawServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string RawServer::ReadHead(int fd) {
    std::string head;
    char c;
    // One byte per recv so nothing past the blank line is taken; body bytes stay in the socket for
    // ReadBytes. A closed peer or recv error gives an empty string, while stopping_ ending the
    // loop gives whatever was gathered so far.
    while (!stopping_ && head.find("\r\n\r\n") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        if (::recv(fd, &c, 1, 0) != 1) return {};
        head += c;
    }
    return head;
}

std::string RawServer::ReadBytes(int fd, std::size_t n) {
    std::string out;
    char buf[65536];
    while (!stopping_ && out.size() < n) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        // Asks only for the bytes still missing, capped at the 64 KiB buffer, so it never reads
        // past n.
        const ssize_t got = ::recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
        // 0 means the peer closed and negative is an error; both end the read with fewer than n
        // bytes.
        if (got <= 0) break;
        out.append(buf, static_cast<std::size_t>(got));
    }
    return out;
}

bool RawServer::SendAll(int fd, const std::string& bytes) {
    std::size_t off = 0;
    while (off < bytes.size()) {
        // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of a SIGPIPE
        // that would end the test process.
        const ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return false;
        off += static_cast<std::size_t>(n);
    }
    return true;
}

void RawServer::Hold(int) {
    while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

int RefusedPort() {
    // The socket binds a kernel-chosen loopback port and the number is read back before the socket
    // is closed.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);  // bound but never listening: connections are refused
    return ntohs(addr.sin_port);
}

FullBacklog::FullBacklog() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listenFd_, 0);  // room for one waiting connection
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // This second socket connects and is never accepted, so it holds the one queue slot and later
    // connects get no answer until their own time-out.
    fillerFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::connect(fillerFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
}

FullBacklog::~FullBacklog() {
    ::close(fillerFd_);
    ::close(listenFd_);
}

}  // namespace nettest
