// kiv-services: the account, statistics, update and page services of the
// converter on one small HTTP server, plus its administration commands.

#include "services/command_line.h"
#include "services/leftovers.h"
#include "services/publish.h"
#include "services/secrets.h"
#include "services/server.h"
#include "services/store.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

using namespace kiv::services;

namespace {

int Serve(const CommandLine& cl, Store& store) {
    Secrets secrets;
    std::string error;
    if (!LoadSecrets(cl.signingKeyFile, &secrets, &error)) {
        std::fprintf(stderr, "kiv-services: %s\n", error.c_str());
        return 2;
    }
    ServerConfig config;
    config.dataDir = cl.dataDir;
    config.dev = cl.dev;
    config.signingKey = secrets.signingKey;
    config.statsKey = secrets.statsKey;
    config.thirdPartyHash = secrets.thirdPartyHash;
    config.product = secrets.product;
    config.publicUrl = cl.publicUrl;
    if (cl.workers > 0) config.limits.workers = cl.workers;
    if (cl.maxClientConnections > 0) config.limits.maxClientConnections = cl.maxClientConnections;
    config.limits.trustedProxies = cl.trustedProxies;

    // SIGTERM and SIGINT are taken by one thread that stops the server; the
    // workers never see them. A client that goes away must not kill us.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    const int removed = RemoveLeftovers(cl.dataDir, store);
    if (removed > 0)
        std::fprintf(stderr, "kiv-services: removed %d files a stopped process left behind\n",
                     removed);

    Server server(config, store);
    const int port = server.Bind(cl.host, cl.port);
    if (port <= 0) {
        std::fprintf(stderr, "kiv-services: cannot listen on %s:%d\n", cl.host.c_str(), cl.port);
        return 1;
    }
    const std::string shown =
        cl.host.find(':') != std::string::npos ? "[" + cl.host + "]" : cl.host;
    std::printf("listening on http://%s:%d\n", shown.c_str(), port);
    std::fflush(stdout);
    if (cl.dev)
        std::fprintf(stderr,
                     "kiv-services: developer mode: text-message codes appear here and at "
                     "/dev/sms\n");

    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.Stop();
    });
    const bool served = server.Run();
    // Wakes the stopper when the server ended by itself.
    if (!served) kill(getpid(), SIGTERM);
    stopper.join();
    return served ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    CommandLine cl;
    std::string error;
    if (!ParseCommandLine(args, &cl, &error)) {
        std::fprintf(stderr, "kiv-services: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    if (cl.mode == CommandLine::Mode::Help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    auto store = Store::Open(cl.dataDir, &error);
    if (!store) {
        std::fprintf(stderr, "kiv-services: %s\n", error.c_str());
        return 1;
    }
    switch (cl.mode) {
        case CommandLine::Mode::Publish:
            if (!PublishRelease(*store, cl.dataDir, cl.version, cl.installer, cl.signature,
                                cl.notes, &error)) {
                std::fprintf(stderr, "kiv-services: %s\n", error.c_str());
                return 1;
            }
            std::printf("published %s\n", cl.version.c_str());
            return 0;
        case CommandLine::Mode::ForceLogout:
            if (!store->ForceLogout(cl.account)) {
                std::fprintf(stderr, "kiv-services: no account %s\n", cl.account.c_str());
                return 1;
            }
            std::printf("%s is logged out at its next check\n", cl.account.c_str());
            return 0;
        default:
            return Serve(cl, *store);
    }
}
