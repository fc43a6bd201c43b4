// A 100 MiB upload goes through the client with a constant memory footprint:
// the file is never held whole, only one read buffer and libcurl's own.

#include "net/quaro/http_client.h"
#include "test_servers.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>

using namespace std::chrono_literals;

namespace {

long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
    return -1;
}

// Forgets the peak so far, so the next reading covers only what follows.
bool ResetPeak() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return out.good();
}

}  // namespace

TEST(QuaroUploadMemory, HundredMebibytesWithConstantMemory) {
    constexpr long long kSize = 100LL << 20;
    QTemporaryDir dir;
    const QString path = dir.filePath("huge.bin");
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, kSize), 0);  // sparse: fast to make and to read
        ASSERT_EQ(::pwrite(fd, "MZ", 2, 0), 2);
        ::close(fd);
    }
    // The server counts and drops what it reads.
    std::atomic<long long> received{0};
    nettest::RawServer server([&](int fd, nettest::RawServer& s) {
        const std::string head = s.ReadHead(fd);
        const auto at = head.find("Content-Length: ");
        const long long length = std::stoll(head.substr(at + 16));
        char buf[65536];
        long long got = 0;
        while (got < length && !s.stopping()) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            got += n;
        }
        received = got;
        nettest::RawServer::SendAll(
            fd, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1\r\n\r\n1");
    });

    kiv::NetOptions options;
    options.stallTimeout = 10s;
    Quaro::CHttpClientT client(options);
    client.AddParam("file", path, Quaro::PARAM_FILE);
    const bool peakReset = ResetPeak();
    const long before = StatusKb("VmHWM:");
    client.StartMultipartPost(server.qurl("/errorfile.ashx"), false);
    Quaro::CHttpPostStatT stat;
    client.GetPostProgress(stat);
    const std::uint32_t announced = stat.ActualTotalByte();
    std::unique_ptr<Quaro::CHttpResponseT> response;
    // Slices as large as the read buffer keep the test quick; the memory
    // bound is the same for any slice size (bench/net_upload runs 1,024).
    while (!(response = client.StepPost(1024))) {
    }
    const long after = StatusKb("VmHWM:");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->GetStatus(), 200u);
    for (int i = 0; i < 100 && received == 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(received.load(), static_cast<long long>(announced));
    EXPECT_GT(announced, kSize);

    const long growthKb = after - before;
    std::printf("peak RSS before %ld KiB, after %ld KiB, growth %ld KiB for a %lld KiB upload%s\n",
                before, after, growthKb, kSize / 1024, peakReset ? "" : " (peak not reset)");
    // Generous: a tenth of the file is far more than the buffers need.
    EXPECT_LT(growthKb, 10 * 1024);
}
