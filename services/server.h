#pragma once
// The HTTP side: every route of the account, statistics, update and page
// services on one cpp-httplib server, and the developer pages when asked.

#include "services/account_service.h"
#include "services/front_door.h"
#include "services/pending_logins.h"
#include "services/store.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kiv::services {

inline constexpr std::int64_t kMaxCrashFile = 2 * 1024 * 1024;
// Room for the multipart framing around the largest crash file; every
// request body is capped at this.
inline constexpr std::size_t kMaxRequestBody = kMaxCrashFile + 64 * 1024;

struct ServerConfig {
    std::string dataDir;
    bool dev = false;
    std::string signingKey;
    std::string statsKey;
    std::string thirdPartyHash;
    std::string product;
    // Base of the addresses the pages hand out (head pictures, the QR
    // code); empty: http://<listen address>.
    std::string publicUrl;
    // Workers, per-client and total connection limits, deadlines, trusted
    // proxies; the body cap is kMaxRequestBody.
    FrontLimits limits;
};

// 127.0.0.0/8 and ::1, also as IPv4-mapped IPv6: the only clients the
// developer pages answer.
bool IsLoopbackAddress(const std::string& address);

class Server {
public:
    Server(ServerConfig config, Store& store);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds host:port (port 0 picks a free one); the port, or -1.
    int Bind(const std::string& host, int port);
    // Serves until Stop(); false when serving could not start.
    bool Run();
    // Safe from any thread.
    void Stop();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kiv::services
