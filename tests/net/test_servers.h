#pragma once
// Servers that the network tests start on 127.0.0.1: an HTTP(S) server for
// well-behaved replies, a raw socket server for misbehaving ones, and a
// throw-away certificate authority made with the openssl program.

// Debian's cpp-httplib is a compiled library built with TLS; its flags come
// from pkg-config.
#include <QString>
#include <QTemporaryDir>

#include <httplib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

// A CA and server certificates signed by it, in a temporary folder.
class TestCerts {
public:
    TestCerts();
    bool ok() const { return ok_; }
    std::string caFile() const;    // the CA to trust
    std::string certFile() const;  // for 127.0.0.1 and localhost
    std::string keyFile() const;
    std::string wrongNameCert() const;  // signed by the CA for another name
    std::string strangerCert() const;   // 127.0.0.1, signed by an unknown CA
    std::string dir() const { return dir_.path().toStdString(); }
    // The key that goes with one of the certificates above.
    static std::string KeyOf(const std::string& pem) {
        return pem.substr(0, pem.size() - 4) + ".key";
    }

private:
    QTemporaryDir dir_;
    bool ok_ = false;
};

// cpp-httplib on a free port of 127.0.0.1, plain or TLS.
class HttpServer {
public:
    HttpServer();
    HttpServer(const std::string& certFile, const std::string& keyFile);
    ~HttpServer();
    httplib::Server& server() { return *server_; }
    // Call after registering the handlers.
    void Start();
    int port() const { return port_; }
    std::string url(const std::string& path) const;
    QString qurl(const std::string& path) const { return QString::fromStdString(url(path)); }

private:
    std::unique_ptr<httplib::Server> server_;
    bool tls_ = false;
    int port_ = 0;
    std::thread thread_;
};

// Accepts connections and hands each to a handler on its own thread.
class RawServer {
public:
    using Handler = std::function<void(int fd, RawServer& server)>;
    explicit RawServer(Handler handler);
    ~RawServer();
    int port() const { return port_; }
    std::string url(const std::string& path) const;
    QString qurl(const std::string& path) const { return QString::fromStdString(url(path)); }
    bool stopping() const { return stopping_; }
    int connections() const { return connections_; }

    // Reads up to the blank line after the request head (empty when the
    // peer closed or the server stops first).
    std::string ReadHead(int fd);
    // Reads exactly n bytes (fewer when the peer closed).
    std::string ReadBytes(int fd, std::size_t n);
    static bool SendAll(int fd, const std::string& bytes);
    // Keeps the connection open and silent until the server stops.
    void Hold(int fd);

private:
    void AcceptLoop();

    Handler handler_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::thread acceptThread_;
    std::mutex mutex_;
    std::vector<std::thread> workers_;
    std::vector<int> fds_;
};

// A port on 127.0.0.1 where nothing listens.
int RefusedPort();

// A listener whose accept queue is full: the kernel drops further SYNs, so a
// connect to it hangs until the caller's connect time-out.
class FullBacklog {
public:
    FullBacklog();
    ~FullBacklog();
    FullBacklog(const FullBacklog&) = delete;
    FullBacklog& operator=(const FullBacklog&) = delete;
    int port() const { return port_; }
    QString qurl(const std::string& path) const {
        return QString::fromStdString("http://127.0.0.1:" + std::to_string(port_) + path);
    }

private:
    int listenFd_ = -1;
    int fillerFd_ = -1;
    int port_ = 0;
};

}  // namespace nettest
