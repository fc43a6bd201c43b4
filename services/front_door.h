#pragma once
// The sockets of kiv-services. One thread accepts every connection and reads
// every request whole, without blocking, against a deadline for the whole
// request and a cap on its body; the workers only ever see complete
// requests. A slow, silent or oversized client so costs a descriptor and a
// bounded buffer, never a worker, and is closed when its time is up.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kiv::services {

struct FrontLimits {
    int workers = 256;
    // Connections one client address may hold; trusted proxies are exempt,
    // and behind them the forwarded address counts its requests in flight.
    int maxClientConnections = 32;
    // All connections; bounded further by the descriptors the process may open.
    int maxConnections = 4096;
    std::vector<std::string> trustedProxies;
    // A request's head must be in within this of its start, its body within
    // bodyDeadline plus a second per bodyBytesPerSecond of the body cap.
    std::chrono::milliseconds headDeadline{10000};
    std::chrono::milliseconds bodyDeadline{10000};
    std::size_t bodyBytesPerSecond = 64 * 1024;
    // A reply must be taken within replyDeadline plus a second per
    // replyBytesPerSecond it holds.
    std::chrono::milliseconds replyDeadline{10000};
    std::size_t replyBytesPerSecond = 16 * 1024;
    std::size_t maxHead = 16 * 1024;
    std::size_t maxBody = 2 * 1024 * 1024 + 64 * 1024;
    // Requests on one kept-alive connection, and how long it may sit idle.
    int keepAliveRequests = 500;
    std::chrono::milliseconds keepAliveIdle{5000};
    // Bytes of unfinished requests held for all clients together.
    std::size_t maxBuffered = 256 * 1024 * 1024;
};

// One complete request, as a worker sees it.
class Exchange {
public:
    virtual ~Exchange() = default;
    virtual const std::string& Request() const = 0;
    // The address the limits count: the peer, or the forwarded client
    // behind a trusted proxy.
    virtual const std::string& Client() const = 0;
    virtual int ClientPort() const = 0;
    virtual int Socket() const = 0;
    // The reply has to close the connection (the keep-alive count is spent).
    virtual bool LastRequest() const = 0;
    // Sends reply bytes (gathered, so a small reply leaves in one write);
    // false when the client cannot take them in time.
    virtual bool Write(const char* data, std::size_t size) = 0;
    virtual void CloseAfter() = 0;
};

using RequestHandler = std::function<void(Exchange&)>;

class FrontDoor {
public:
    FrontDoor(FrontLimits limits, RequestHandler handler);
    ~FrontDoor();
    FrontDoor(const FrontDoor&) = delete;
    FrontDoor& operator=(const FrontDoor&) = delete;

    // Binds host:port (port 0 picks a free one); the port, or -1.
    int Bind(const std::string& host, int port);
    int ListeningSocket() const;
    // Serves until Stop(); false when it could not start.
    bool Run();
    // Safe from any thread.
    void Stop();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kiv::services
