#pragma once
// The command line of kiv-services: serving, and the two administration
// commands that work on the same data folder.

#include <string>
#include <vector>

namespace kiv::services {

inline constexpr int kDefaultPort = 17800;
inline constexpr const char* kDefaultHost = "127.0.0.1";

struct CommandLine {
    enum class Mode { Serve, Publish, ForceLogout, Help } mode = Mode::Serve;
    std::string host = kDefaultHost;
    int port = kDefaultPort;
    std::string dataDir;
    bool dev = false;
    std::string signingKeyFile;
    std::string publicUrl;
    int workers = 0;               // 0: the server's default
    int maxClientConnections = 0;  // 0: the server's default
    std::vector<std::string> trustedProxies;
    // publish
    std::string version;
    std::string installer;
    std::string signature;
    std::string notes;  // empty: the release comes without notes
    // force-logout
    std::string account;
};

// False with *error set for anything it does not understand.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine* out, std::string* error);

// "X.Y.Z", each part 1 to 5 digits.
bool IsReleaseVersion(const std::string& version);

extern const char* const kUsage;

}  // namespace kiv::services
