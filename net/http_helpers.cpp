// Stand-ins for the helpers that ran over the system HTTP stack: form POST,
// short text GET and the installer download. libcurl carries them; the
// request and the reply handling stay as the old helpers had them.

#include "net/curl_common.h"
#include "net/transport.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace kiv {

using netdetail::ByteCollector;
using netdetail::CurlEasy;

namespace {

// Every reply text here is decoded through this one function, so the utf8 flags the callers take
// change nothing.
QString Decode(const std::string& bytes) {
    // Both the UTF-8 and the local narrow decoding are UTF-8 here.
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The POST reply: kept only up to the announced length, and only when one
// was announced; without it nothing past the headers is waited for.
struct PostReply {
    // Set to the transfer's own handle before the transfer starts; Write reads the announced
    // length through it.
    CURL* curl = nullptr;
    // False when the caller passed no reply pointer; then the first body byte ends the transfer.
    bool wanted = false;
    std::string bytes;
    // Returning less than size * n makes libcurl stop with a write error. Returning the full count
    // while appending only the room left keeps the transfer going but drops bytes past the
    // announced length. Example: length 10, 8 bytes kept, 5 arriving: room is 2, two bytes are
    // appended and 5 is returned.
    static size_t Write(char* data, size_t size, size_t n, void* self) {
        auto* r = static_cast<PostReply*>(self);
        curl_off_t length = -1;
        curl_easy_getinfo(r->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // An unknown length reads as -1, so a reply without Content-Length ends at its first body
        // byte. The status is known by then, so PostText still counts the request as sent.
        if (!r->wanted || length <= 0) return 0;
        const size_t room =
            static_cast<size_t>(length) - std::min(r->bytes.size(), static_cast<size_t>(length));
        r->bytes.append(data, std::min(room, size * n));
        return size * n;
    }
};

}  // namespace

bool PostText(const QString& url, const char* body, std::size_t bodyLength, QString* reply,
              bool utf8, const NetOptions& options) {
    (void)utf8;
    // Cleared first, so every false return leaves an empty reply.
    if (reply) reply->clear();
    CurlEasy curl;
    if (!curl) return false;
    const std::string u = url.toStdString();
    curl.ApplyCommon(options, kHttpConnectTimeout);
    curl.RestrictToHttp();
    curl_slist* headers =
        curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    // An empty "Expect:" keeps libcurl from adding "Expect: 100-continue", so the body follows the
    // head without waiting for the server.
    headers = curl_slist_append(headers, "Expect:");
    PostReply collected;
    collected.curl = curl.get();
    collected.wanted = reply != nullptr;
    curl_easy_setopt(curl.get(), CURLOPT_URL, u.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_POST, 1L);
    // libcurl reads the body from this pointer without copying it, so body must stay valid until
    // curl_easy_perform returns within this call. A null body is sent as an empty one.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body ? body : "");
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(body ? bodyLength : 0));
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &PostReply::Write);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &collected);
    // The result code is not consulted: a transfer that Write cut off still counts when a status
    // came back.
    curl_easy_perform(curl.get());
    // The request went through once any response came back, whatever its
    // status; a body cut short still gives what arrived.
    const bool sent = netdetail::ResponseCode(curl.get()) != 0;
    // The header list must outlive the transfer, so it is freed only after curl_easy_perform.
    curl_slist_free_all(headers);
    if (sent && reply) *reply = Decode(collected.bytes);
    return sent;
}

namespace {

// Makes one GET attempt, following redirects up to kCurlMaxRedirects and collecting the body under
// the cap kWinInetGetMaxReply. A failure of any kind yields whatever bytes arrived, often none, so
// callers can judge the outcome only by the text.
QString GetOnce(const std::string& url, int timeoutMs, bool direct, const NetOptions& options) {
    CurlEasy curl;
    if (!curl) return {};
    NetOptions o = options;
    // timeoutMs replaces only the connect time-out, and only when nonzero; the stall time-out from
    // options stays.
    if (timeoutMs != 0) o.connectTimeout = std::chrono::milliseconds(timeoutMs);
    curl.ApplyCommon(o, kHttpConnectTimeout);
    curl.RestrictToHttp();
    ByteCollector collector;
    collector.cap = kWinInetGetMaxReply;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, static_cast<long>(kCurlMaxRedirects));
    // An empty proxy string makes libcurl bypass every proxy, including one taken from the
    // environment.
    if (direct) curl_easy_setopt(curl.get(), CURLOPT_PROXY, "");
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &ByteCollector::Write);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &collector);
    // Neither the result nor the status is checked, so an error page's body comes back as text.
    curl_easy_perform(curl.get());
    return Decode(collector.bytes);
}

}  // namespace

QString WinInetGetText(const QString& url, bool utf8, int timeoutMs, const NetOptions& options) {
    (void)utf8;
    const std::string u = url.toStdString();
    QString text = GetOnce(u, timeoutMs, false, options);
    // A proxy that swallowed the request gets one way round it.
    if (text.isEmpty()) text = GetOnce(u, timeoutMs, true, options);
    return text;
}

namespace {

// Maps the disposition onto open flags for the temporary file. CreateNew fails if the file exists;
// TruncateExisting fails if it does not.
int OpenFlags(CreationDisposition creation) {
    switch (creation) {
        case CreationDisposition::CreateNew:
            return O_CREAT | O_EXCL;
        case CreationDisposition::CreateAlways:
            return O_CREAT | O_TRUNC;
        case CreationDisposition::OpenAlways:
            return O_CREAT;
        case CreationDisposition::TruncateExisting:
            return O_TRUNC;
    }
    // Reached only for a value outside the enum, which then acts as CreateAlways.
    return O_CREAT | O_TRUNC;
}

// Holds the state of one download, shared between DownloadFile and libcurl's write callback. The
// body goes into tempPath, and DownloadFile renames that file onto path only after the whole
// announced length was written.
struct Download {
    CURL* curl = nullptr;
    QString path;
    QString tempPath;
    CreationDisposition creation = CreationDisposition::CreateAlways;
    DownloadProgressSink* sink = nullptr;
    bool started = false;  // status and length checked, temporary file open
    // Set once the status, length, cap or file open failed. After that, Start never retries and
    // every later Write ends the transfer.
    bool refused = false;
    std::uint64_t maxBytes = 0;  // 0: no cap
    int fd = -1;
    // The announced Content-Length, fixed in Start.
    std::uint64_t total = 0;
    std::uint64_t written = 0;

    // Runs once the final response's headers are known: before its first
    // body byte, or after the transfer when the body was empty.
    bool Start() {
        // The checks run once; later calls repeat the first outcome.
        if (started || refused) return started;
        const long status = netdetail::ResponseCode(curl);
        if (sink) sink->OnStatus(static_cast<int>(status));
        curl_off_t length = -1;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // Only a 200 reply with an announced length within maxBytes is accepted, so a chunked
        // reply without Content-Length is refused. Example: maxBytes 1000 and Content-Length 1500
        // is refused before any byte is written.
        if (status != 200 || length < 0 ||
            (maxBytes != 0 && static_cast<std::uint64_t>(length) > maxBytes)) {
            refused = true;
            return false;
        }
        total = static_cast<std::uint64_t>(length);
        if (sink) sink->OnStart(path, total);
        // Readable and writable by the user only: this file is an installer.
        fd = ::open(QFile::encodeName(tempPath).constData(),
                    O_WRONLY | O_CLOEXEC | OpenFlags(creation), S_IRUSR | S_IWUSR);
        // The mode given to open applies only when open creates the file. fchmod also narrows an
        // existing temporary file, which OpenAlways and TruncateExisting reuse.
        if (fd < 0 || ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
            refused = true;
            return false;
        }
        started = true;
        return true;
    }

    // Loops because write may take fewer bytes than asked. An interrupted call is retried; a zero
    // or failed write returns false.
    bool WriteAll(const char* p, size_t n) {
        while (n > 0) {
            const ssize_t w = ::write(fd, p, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            p += w;
            n -= static_cast<size_t>(w);
        }
        return true;
    }

    // Returning 0 instead of size * n makes libcurl abort with a write error, which DownloadFile
    // sees as a failed download.
    static size_t Write(char* data, size_t size, size_t n, void* self) {
        auto* d = static_cast<Download*>(self);
        if (!d->Start()) return 0;
        const size_t length = size * n;
        // A chunk that would pass maxBytes is refused whole. Subtracting first keeps written plus
        // length from overflowing.
        if (d->maxBytes != 0 && length > d->maxBytes - d->written) return 0;
        // The chunk goes out in slices of kDownloadPiece so the sink gets progress between them.
        // Example: with a piece of 4, ten bytes are written as 4, 4 and 2, with three OnProgress
        // calls.
        for (size_t off = 0; off < length; off += kDownloadPiece) {
            const size_t piece = std::min<size_t>(kDownloadPiece, length - off);
            const bool failed = !d->WriteAll(data + off, piece);
            if (!failed) d->written += piece;
            // The sink hears of a failed write before the transfer stops; an answer of 1 cancels
            // the download.
            const int answer = d->sink ? d->sink->OnProgress(failed, 0, d->written, d->total) : 0;
            if (failed || answer == 1) return 0;
        }
        return length;
    }
};

}  // namespace

// Downloads into path + ".upd" and returns kDownloadOk only after that file was fully written,
// closed and renamed onto path. Any other outcome returns kDownloadFailed and reports
// kDownloadFailedStatus to the sink.
std::int32_t DownloadFile(const QString& url, const QString& path, CreationDisposition creation,
                          DownloadProgressSink* sink, const NetOptions& options,
                          std::uint64_t maxBytes) {
    Download d;
    d.maxBytes = maxBytes;
    d.path = path;
    d.tempPath = path + ".upd";
    d.creation = creation;
    d.sink = sink;
    bool ok = false;
    {
        CurlEasy curl;
        if (curl) {
            d.curl = curl.get();
            const std::string u = url.toStdString();
            curl.ApplyCommon(options, kHttpConnectTimeout);
            curl.RestrictToHttp();
            curl_easy_setopt(curl.get(), CURLOPT_URL, u.c_str());
            curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, kDownloadUserAgent);
            curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, static_cast<long>(kCurlMaxRedirects));
            curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &Download::Write);
            curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &d);
            const CURLcode rc = curl_easy_perform(curl.get());
            if (rc == CURLE_OK) d.Start();  // an empty body never reached Write
            // The download is complete only when the bytes written equal the announced length; a
            // refused Start leaves started false.
            ok = rc == CURLE_OK && d.started && d.written == d.total;
            // d outlives the handle, so its pointer to the handle is cleared before the handle is
            // destroyed.
            d.curl = nullptr;
        }
    }
    // A failed close can mean written data was lost, so it fails the download too.
    if (d.fd >= 0 && ::close(d.fd) != 0) ok = false;
    if (ok) {
        // OnComplete comes before the rename; if the rename then fails, the sink also gets the
        // failure status.
        if (sink) sink->OnComplete();
        if (std::rename(QFile::encodeName(d.tempPath).constData(),
                        QFile::encodeName(path).constData()) == 0)
            return kDownloadOk;
    }
    if (sink) sink->OnStatus(kDownloadFailedStatus);
    return kDownloadFailed;
}

}  // namespace kiv
