// bench_net_upload [MiB] [rounds]: a sparse file of that size (default 100)
// goes to a counting sink on 127.0.0.1 three ways: one plain libcurl POST
// (the anchor), and the HTTP client's StepPost in 1,024-byte slices and in
// 57,344-byte slices. Each round (default 7) runs all three, the order
// rotated from round to round so that none is always first (warming the
// page cache and the sink for the others). Prints the median time of each
// way, the median of its ratios to the anchor of the same round and the
// median peak RSS growth.

#include "bench/support/bench_stats.h"
#include "net/quaro/http_client.h"

#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

long PeakKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Writing "5" to clear_refs resets the peak resident size to the current one, so each Measure sees
// only the growth of its own run.
void ResetPeak() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
}

// Accepts one connection at a time, reads a request with its body, answers 200.
class Sink {
public:
    // Port 0 (left by the value-initialized address) lets the kernel choose a free loopback port,
    // which getsockname then reads back. The thread starts last, so Loop never sees fd_ or port_
    // unset.
    Sink() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 4);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Loop(); });
    }
    // Setting stop_ and shutting the socket down wakes the accept blocking in Loop, which then
    // returns. Joining before close keeps the descriptor open while the thread can still use it.
    ~Sink() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/upload"; }
    long long received() const { return received_; }

private:
    // The header is read one byte at a time, so no body byte past the blank line is taken. The
    // body is then counted up to Content-Length: "Content-Length: 104857600\r\n" gives 104857600,
    // since stoll stops at '\r'. With no such header, nothing is counted.
    void Loop() {
        while (!stop_) {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::string head;
            char ch;
            while (head.find("\r\n\r\n") == std::string::npos && ::recv(c, &ch, 1, 0) == 1)
                head += ch;
            const auto at = head.find("Content-Length: ");
            const long long length = at == std::string::npos ? 0 : std::stoll(head.substr(at + 16));
            // One Loop thread is the only user, and the bytes are dropped, so a single static
            // buffer is enough.
            static char buf[1 << 16];
            long long got = 0;
            while (got < length) {
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                got += n;
            }
            // This holds only the latest request's count. Measure reads it after its run has
            // received the reply, which is sent after this store.
            received_ = got;
            const char reply[] =
                "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nConnection: close\r\n\r\n1";
            ::send(c, reply, sizeof reply - 1, MSG_NOSIGNAL);
            ::close(c);
        }
    }
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<long long> received_{0};
    std::thread thread_;
};

// As libcurl's read callback, this returns the bytes read. A return of 0 at end of file ends the
// upload.
size_t ReadFromFile(char* buf, size_t size, size_t n, void* file) {
    return std::fread(buf, 1, size * n, static_cast<std::FILE*>(file));
}
// Returning the full count tells libcurl that the reply body was taken, so it is not treated as a
// write error.
size_t Discard(char*, size_t size, size_t n, void*) { return size * n; }

// The empty "Expect:" header drops libcurl's 100-continue wait, which the sink would never answer.
// POSTFIELDSIZE_LARGE sends the file size as Content-Length: 104857600 for 100 MiB.
bool PlainPost(const std::string& url, const QString& path, long long size) {
    std::FILE* f = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!f) return false;
    CURL* h = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &ReadFromFile);
    curl_easy_setopt(h, CURLOPT_READDATA, f);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Discard);
    const bool ok = curl_easy_perform(h) == CURLE_OK;
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
    std::fclose(f);
    return ok;
}

// StepPost is called with the slice size until it returns a response. The multipart body adds
// framing around the file, so the sink receives more than the file's size.
bool ClientPost(const std::string& url, const QString& path, std::uint32_t slice) {
    kiv::NetOptions options;
    Quaro::CHttpClientT client(options);
    client.AddParam("file", path, Quaro::PARAM_FILE);
    client.StartMultipartPost(QString::fromStdString(url), false);
    std::unique_ptr<Quaro::CHttpResponseT> r;
    while (!(r = client.StepPost(slice))) {
    }
    return r->GetStatus() == 200;
}

struct Result {
    double seconds;
    long growthKb;
    long long bytes;
    bool ok;
};

// The peak is reset before the baseline is read, so growthKb is the peak during run() minus the
// resident size at its start. The 20 ms pause falls outside the timed span.
Result Measure(Sink& sink, const std::function<bool()>& run) {
    ResetPeak();
    const long before = PeakKb();
    const auto start = std::chrono::steady_clock::now();
    const bool ok = run();
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return {s, PeakKb() - before, sink.received(), ok};
}

}  // namespace

int main(int argc, char** argv) {
    // MiB to bytes: 100 << 20 = 104857600.
    const long long mib = argc > 1 ? std::atoll(argv[1]) : 100;
    const long long size = mib << 20;
    curl_global_init(CURL_GLOBAL_ALL);
    QTemporaryDir dir;
    const QString path = dir.filePath("upload.bin");
    // ftruncate on the new, empty file gives a sparse file of zeros of that size without writing
    // any data.
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY, 0600);
    if (fd < 0 || ::ftruncate(fd, size) != 0) return 1;
    ::close(fd);

    Sink sink;
    // At least one round, so every ratios vector is non-empty for minmax_element and Median.
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    struct Way {
        const char* name = nullptr;
        std::function<bool()> run;
        std::vector<double> seconds, ratios, growth;
        bool ok = true;
    };
    std::vector<Way> ways;
    const auto add = [&ways](const char* name, std::function<bool()> run) {
        Way way;
        way.name = name;
        way.run = std::move(run);
        ways.push_back(std::move(way));
    };
    add("anchor: one libcurl POST", [&] { return PlainPost(sink.url(), path, size); });
    add("StepPost, 1,024-byte slices", [&] { return ClientPost(sink.url(), path, 1024); });
    add("StepPost, 57,344-byte slices",
        [&] { return ClientPost(sink.url(), path, Quaro::kPostReadBuffer); });
    for (int round = 0; round < rounds; ++round) {
        std::vector<double> seconds(ways.size());
        for (std::size_t k = 0; k < ways.size(); ++k) {
            // The order rotates: round 0 runs 0,1,2, round 1 runs 1,2,0 and round 2 runs 2,0,1.
            // Times are stored by the way's own index, so seconds[0] is always the anchor.
            Way& way = ways[(k + round) % ways.size()];
            const Result r = Measure(sink, way.run);
            seconds[&way - ways.data()] = r.seconds;
            way.seconds.push_back(r.seconds);
            way.growth.push_back(static_cast<double>(r.growthKb));
            // A way stays failed once any round reports an error or the sink counts fewer bytes
            // than the file holds.
            way.ok = way.ok && r.ok && r.bytes >= size;
        }
        // Each ratio uses the anchor of the same round, so the anchor's own ratio is always 1.
        for (std::size_t w = 0; w < ways.size(); ++w)
            ways[w].ratios.push_back(seconds[w] / seconds[0]);
    }

    std::printf("upload of %lld MiB to 127.0.0.1, medians of %d paired rounds\n", mib, rounds);
    std::printf("%-34s %8s %8s %16s %14s %10s\n", "", "seconds", "ratio", "ratio range",
                "peak RSS +KiB", "bytes ok");
    for (const Way& way : ways) {
        const auto [lo, hi] = std::minmax_element(way.ratios.begin(), way.ratios.end());
        std::printf("%-34s %8.3f %8.2f %7.2f..%-7.2f %14.0f %10s\n", way.name,
                    kivbench::Median(way.seconds), kivbench::Median(way.ratios), *lo, *hi,
                    kivbench::Median(way.growth), way.ok ? "yes" : "NO");
    }
    // The exit status is 1 if any way failed in any round.
    const bool allOk = std::all_of(ways.begin(), ways.end(), [](const Way& w) { return w.ok; });
    curl_global_cleanup();
    return allOk ? 0 : 1;
}
