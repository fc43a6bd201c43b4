#include "services/command_line.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>

namespace kiv::services {

const char* const kUsage =
    "usage: kiv-services [--listen HOST:PORT] --data DIR [--dev] [--signing-key-file FILE]\n"
    "                    [--public-url URL] [--workers N] [--max-client-connections N]\n"
    "                    [--trusted-proxy ADDRESS]...\n"
    "       kiv-services publish --data DIR --version X.Y.Z --installer FILE --signature FILE\n"
    "                            [--notes FILE]\n"
    "       kiv-services force-logout --data DIR ACCOUNT\n";

namespace {

constexpr int kMaxWorkers = 4096;

bool ParseInt(const std::string& s, int lo, int hi, int* out) {
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return false;
    *out = v;
    return true;
}

bool ParseListen(const std::string& text, std::string* host, int* port) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    std::string h = text.substr(0, colon);
    if (h.size() > 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    unsigned char buf[16];
    if (inet_pton(AF_INET, h.c_str(), buf) != 1 && inet_pton(AF_INET6, h.c_str(), buf) != 1)
        return false;
    if (!ParseInt(text.substr(colon + 1), 0, 65535, port)) return false;
    *host = h;
    return true;
}

}  // namespace

bool IsReleaseVersion(const std::string& version) {
    int parts = 0;
    std::size_t start = 0;
    for (;;) {
        const auto dot = version.find('.', start);
        const std::string part = version.substr(start, dot - start);
        if (part.empty() || part.size() > 5 ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        ++parts;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts == 3;
}

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine* out, std::string* error) {
    CommandLine c;
    std::size_t i = 0;
    if (!args.empty() && args[0] == "publish")
        c.mode = CommandLine::Mode::Publish, ++i;
    else if (!args.empty() && args[0] == "force-logout")
        c.mode = CommandLine::Mode::ForceLogout, ++i;
    const auto value = [&](const std::string& option, std::string* into) {
        if (i + 1 >= args.size()) return (*error = option + " needs a value", false);
        *into = args[++i];
        return true;
    };
    const bool serving = c.mode == CommandLine::Mode::Serve;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string v;
        if (a == "--help" || a == "-h") {
            c.mode = CommandLine::Mode::Help;
            *out = c;
            return true;
        } else if (a == "--data") {
            if (!value(a, &c.dataDir)) return false;
        } else if (serving && a == "--listen") {
            if (!value(a, &v)) return false;
            if (!ParseListen(v, &c.host, &c.port))
                return (*error = "--listen wants an address HOST:PORT, not " + v, false);
        } else if (serving && a == "--dev") {
            c.dev = true;
        } else if (serving && a == "--signing-key-file") {
            if (!value(a, &c.signingKeyFile)) return false;
        } else if (serving && a == "--public-url") {
            if (!value(a, &c.publicUrl)) return false;
            while (!c.publicUrl.empty() && c.publicUrl.back() == '/') c.publicUrl.pop_back();
        } else if (serving && a == "--workers") {
            if (!value(a, &v)) return false;
            if (!ParseInt(v, 1, kMaxWorkers, &c.workers))
                return (*error = "--workers wants a number from 1 to 4096", false);
        } else if (serving && a == "--max-client-connections") {
            if (!value(a, &v)) return false;
            if (!ParseInt(v, 1, kMaxWorkers, &c.maxClientConnections))
                return (*error = "--max-client-connections wants a number from 1 to 4096", false);
        } else if (serving && a == "--trusted-proxy") {
            if (!value(a, &v)) return false;
            unsigned char buf[16];
            if (inet_pton(AF_INET, v.c_str(), buf) != 1 && inet_pton(AF_INET6, v.c_str(), buf) != 1)
                return (*error = "--trusted-proxy wants an IP address, not " + v, false);
            c.trustedProxies.push_back(v);
        } else if (c.mode == CommandLine::Mode::Publish && a == "--version") {
            if (!value(a, &c.version)) return false;
        } else if (c.mode == CommandLine::Mode::Publish && a == "--installer") {
            if (!value(a, &c.installer)) return false;
        } else if (c.mode == CommandLine::Mode::Publish && a == "--signature") {
            if (!value(a, &c.signature)) return false;
        } else if (c.mode == CommandLine::Mode::Publish && a == "--notes") {
            if (!value(a, &c.notes)) return false;
            if (c.notes.empty()) return (*error = "--notes needs a file", false);
        } else if (c.mode == CommandLine::Mode::ForceLogout && c.account.empty() && !a.empty() &&
                   a[0] != '-') {
            c.account = a;
        } else {
            *error = "unknown argument: " + a;
            return false;
        }
    }
    if (c.dataDir.empty()) return (*error = "--data DIR is required", false);
    if (c.mode == CommandLine::Mode::Publish) {
        if (!IsReleaseVersion(c.version))
            return (*error = "--version wants X.Y.Z with digits", false);
        if (c.installer.empty() || c.signature.empty())
            return (*error = "publish needs --installer and --signature", false);
    }
    if (c.mode == CommandLine::Mode::ForceLogout && c.account.empty())
        return (*error = "force-logout needs the account", false);
    *out = c;
    return true;
}

}  // namespace kiv::services
