// bench_services [clients]: starts kiv-services (developer mode, a fresh data
// folder, port 0) and drives it with the program's own libcurl helper.
//   1. Login load: that many clients (200 by default) at once, each with a
//      10 s time-out, each asking for a code, reading it from /dev/sms,
//      registering and reading its account. Afterwards every account is
//      read again: an answered registration that is not there is a lost
//      write. Prints the errors and lost writes (goal: 0 and 0).
//   2. Throughput: seven paired rounds of the same number of requests from
//      the same clients, one round against /health (a fixed reply, the
//      anchor) and one against the signed getuserinfo.php (the one going
//      first alternates). Prints the median requests per second of each and
//      the median of the per-pair ratios signed / bare; goal: at least 0.5.

#include "base/language_file.h"
#include "base/md5.h"
#include "base/text_table.h"
#include "net/transport.h"

#include <QProcess>
#include <QTemporaryDir>

#include <json/reader.h>
#include <json/value.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRounds = 7;
constexpr int kThroughputClients = 32;
constexpr int kRequestsPerClient = 40;

std::string g_base;
std::string g_key;

kiv::NetOptions Options() {
    kiv::NetOptions o;
    o.connectTimeout = std::chrono::seconds(10);
    o.stallTimeout = std::chrono::seconds(10);
    return o;
}

Json::Value Get(const std::string& path) {
    const QByteArray raw =
        kiv::CurlGetBytes(QString::fromStdString(g_base + path), "akin", "lark", Options());
    Json::Value v;
    Json::CharReaderBuilder b;
    std::string errors;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    if (!r->parse(raw.constData(), raw.constData() + raw.size(), &v, &errors)) return {};
    return v;
}

std::string Signed(const std::string& path, const std::string& text) {
    return path + "?" + text + "&s=" + kiv::Md5Hex(text + g_key);
}

std::string Mobile(int i) { return "139" + std::to_string(10000000 + i); }

std::string UserInfoPath(const std::string& mobile) {
    return Signed("/v1.0/getuserinfo.php",
                  "lc=zh_CN&password=" + kiv::Md5Hex("") +
                      "&product_id=7&reg_type=1&uid=ABCDEF0123456789&username=" + mobile +
                      "&version=100");
}

// The whole login of one client; false at the first thing that went wrong.
bool Login(const std::string& m) {
    const std::string send = "by_mobile=1&email=&lc=zh_CN&mobile=" + m +
                             "&product_id=7&type=3&username=" + m + "&version=100";
    if (Get(Signed("/v1.0/sendcaptcha.php", send))["result"].asInt() != 1) return false;
    const std::string code = Get("/dev/sms?mobile=" + m)["code"].asString();
    const std::string reg = "adid=&lc=zh_CN&partner_id=900&password=" + kiv::Md5Hex("") +
                            "&product_id=7&reg_type=1&uid=ABCDEF0123456789&username=" + m +
                            "&verify=" + code + "&version=100";
    if (Get(Signed("/v1.0/register.php", reg))["result"].asInt() != 1) return false;
    return Get(UserInfoPath(m))["result"].asInt() == 1;
}

// Runs body(client) on that many threads at once; the wall time in seconds.
double Parallel(int clients, const std::function<void(int)>& body) {
    std::vector<std::thread> threads;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            ++ready;
            while (!go) std::this_thread::yield();
            body(c);
        });
    while (ready < clients) std::this_thread::yield();
    const auto start = std::chrono::steady_clock::now();
    go = true;
    for (auto& t : threads) t.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Rate(const std::string& path, std::atomic<int>* failures) {
    const double s = Parallel(kThroughputClients, [&](int) {
        for (int i = 0; i < kRequestsPerClient; ++i)
            if (Get(path).isNull()) ++*failures;
    });
    return kThroughputClients * kRequestsPerClient / s;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int clients = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    QString key;
    kiv::LookupInLanguageFile(QStringLiteral(KIV_BENCH_APP_BIN_DIR "/language/") +
                                  kiv::LanguageFileName(kiv::kLanguageCodePage),
                              kiv::kTextSection, "SK", &key);
    g_key = key.toStdString();

    QTemporaryDir data;
    QProcess server;
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start(KIV_BENCH_APP_BIN_DIR "/kiv-services",
                 {"--dev", "--listen", "127.0.0.1:0", "--data", data.filePath("data")});
    if (!server.waitForStarted(10000) || !server.waitForReadyRead(10000)) {
        std::fprintf(stderr, "kiv-services did not start\n");
        return 1;
    }
    g_base = QString::fromUtf8(server.readLine()).trimmed().section(' ', 2).toStdString();
    std::printf("server %s, %d clients\n", g_base.c_str(), clients);

    std::atomic<int> errors{0};
    const double loginSeconds = Parallel(clients, [&](int c) {
        if (!Login(Mobile(c))) ++errors;
    });
    int lost = 0;
    for (int c = 0; c < clients; ++c)
        if (Get(UserInfoPath(Mobile(c)))["result"].asInt() != 1) ++lost;
    std::printf("login load: %d clients in %.2f s, errors %d, lost writes %d\n", clients,
                loginSeconds, errors.load(), lost);

    std::vector<double> bare, signedRates, ratios;
    std::atomic<int> failures{0};
    const std::string info = UserInfoPath(Mobile(0));
    for (int r = 0; r < kRounds; ++r) {
        double b, s;
        if (r % 2 == 0) {
            b = Rate("/health", &failures);
            s = Rate(info, &failures);
        } else {
            s = Rate(info, &failures);
            b = Rate("/health", &failures);
        }
        bare.push_back(b);
        signedRates.push_back(s);
        ratios.push_back(s / b);
    }
    std::printf("bare /health:         median %.0f requests/s\n", Median(bare));
    std::printf("signed getuserinfo:   median %.0f requests/s\n", Median(signedRates));
    std::printf("ratio signed / bare:  median %.2f (goal >= 0.5), failed requests %d\n",
                Median(ratios), failures.load());
    server.terminate();
    server.waitForFinished(10000);
    return errors == 0 && lost == 0 ? 0 : 1;
}
