/*
 * Implements CurlStream by driving one easy handle on its own multi handle in short steps. The
 * constructor turns a CurlRequest into easy-handle options. Begin, Write, FinishRequest and Read
 * each call Drive with a condition; Drive runs curl_multi_perform and polls until the condition
 * holds, the transfer ends, or no byte moves for the stall time. The callbacks share state with
 * these methods: pending_ lends the caller's body bytes, body_ buffers received data, activity_
 * feeds the stall clock, and the header fields follow the reply head. Calls go Begin, Write,
 * FinishRequest, then Read; once failed_ is set, every later call fails.
 */
#include "net/quaro/curl_stream.h"

#include "net/curl_common.h"

#include <openssl/ssl.h>

#include <chrono>
#include <cstring>

namespace Quaro {
namespace {

// The reply is held back from libcurl beyond this much unread data.
constexpr std::size_t kBodyHighWater = 256 * 1024;
// The poll wakes at least this often, so Drive checks its condition and the stall clock even when
// no socket is active.
constexpr int kPollMs = 50;

// Adds the file's certificates to the store libcurl verifies the server against, keeping the
// default roots. A file that does not load leaves the default roots only, and the handshake goes
// on.
CURLcode AddExtraRoots(CURL*, void* sslCtx, void* userData) {
    const auto* path = static_cast<const std::string*>(userData);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslCtx));
    if (store && !path->empty()) X509_STORE_load_file(store, path->c_str());
    return CURLE_OK;
}

// "HTTP/1.1 404 Not Found" -> "Not Found"; null when the line has none.
QString ReasonPhrase(const QString& statusLine) {
    // Example: in "HTTP/1.1 404 Not Found" the first space is at 8. The loops pass that space, the
    // code "404" and the next space, stopping at 13, where "Not Found" starts. "HTTP/2 200" ends
    // at the code and gives null.
    const qsizetype afterVersion = statusLine.indexOf(' ');
    if (afterVersion < 0) return QString();
    qsizetype i = afterVersion;
    while (i < statusLine.size() && statusLine[i] == ' ') ++i;
    while (i < statusLine.size() && statusLine[i] != ' ') ++i;  // the code
    while (i < statusLine.size() && statusLine[i] == ' ') ++i;
    return i < statusLine.size() ? statusLine.mid(i) : QString();
}

}  // namespace

CurlStream::CurlStream(const CurlRequest& request) : request_(request) {
    kiv::netdetail::EnsureCurlGlobal();
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
    if (!easy_ || !multi_) return;
    CURL* h = easy_;
    const CurlRequest& r = request_;
    // With this set, libcurl uses no signals, as needed when other threads run.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!r.options.caBundle.isEmpty()) {
        // With the CA cache off, each connection builds a fresh store for the callback below to
        // extend, instead of reusing a cached one.
        curl_easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 0L);
        curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &AddExtraRoots);
        // The path is kept in a member because libcurl hands back only this pointer, which must
        // stay valid for the stream's life.
        caBundle_ = r.options.caBundle.toStdString();
        curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &caBundle_);
    }
    // A connect time-out of zero or less in the options falls back to kHttpConnectTimeout.
    const auto connect =
        r.options.connectTimeout.count() > 0 ? r.options.connectTimeout : kiv::kHttpConnectTimeout;
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect.count()));
    curl_easy_setopt(h, CURLOPT_USERAGENT, r.userAgent.c_str());
    // Type 0 sets no proxy option, leaving the choice to libcurl, environment variables included.
    // Type 1 turns every proxy off; type 3 names the proxy and its bypass list. Other values act
    // as 0.
    if (r.accessType == 1) {
        curl_easy_setopt(h, CURLOPT_PROXY, "");
    } else if (r.accessType == 3) {
        curl_easy_setopt(h, CURLOPT_PROXY, r.proxy.c_str());
        if (!r.proxyBypass.empty()) curl_easy_setopt(h, CURLOPT_NOPROXY, r.proxyBypass.c_str());
    }
    // Proxy credentials are passed whatever the access type.
    if (!r.proxyUser.empty()) {
        curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, r.proxyUser.c_str());
        curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, r.proxyPassword.c_str());
    }
    if (!r.user.empty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, r.user.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, r.password.c_str());
    }
    if (!r.referrer.empty()) curl_easy_setopt(h, CURLOPT_REFERER, r.referrer.c_str());
    for (const std::string& line : r.headers)
        headerList_ = curl_slist_append(headerList_, line.c_str());
    // The body follows the head at once, as the old stack sent it.
    headerList_ = curl_slist_append(headerList_, "Expect:");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList_);
    // Only "POST" sends a body; every other method string is sent as a GET. The declared size
    // makes libcurl send Content-Length instead of chunking, and OnRead supplies the bytes that
    // Write lends.
    if (r.method == "POST") {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.bodyLength));
        curl_easy_setopt(h, CURLOPT_READFUNCTION, &CurlStream::OnRead);
        curl_easy_setopt(h, CURLOPT_READDATA, this);
    } else {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CurlStream::OnWrite);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &CurlStream::OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
}

CurlStream::~CurlStream() {
    // The easy handle must leave the multi handle before either is cleaned up.
    if (added_) curl_multi_remove_handle(multi_, easy_);
    if (easy_) curl_easy_cleanup(easy_);
    if (multi_) curl_multi_cleanup(multi_);
    curl_slist_free_all(headerList_);
}

size_t CurlStream::OnRead(char* buf, size_t size, size_t n, void* self) {
    auto* s = static_cast<CurlStream*>(self);
    // The first call means libcurl has sent the head and wants body bytes; Begin waits for this.
    s->bodyAsked_ = true;
    if (s->pendingLeft_ == 0) {
        // With no caller data, the sending side pauses; Write lifts the pause when it has bytes.
        s->sendPaused_ = true;
        return CURL_READFUNC_PAUSE;
    }
    const std::size_t take = std::min(s->pendingLeft_, size * n);
    std::memcpy(buf, s->pending_, take);
    s->pending_ += take;
    s->pendingLeft_ -= take;
    s->activity_ += take;
    return take;
}

size_t CurlStream::OnWrite(char* buf, size_t size, size_t n, void* self) {
    auto* s = static_cast<CurlStream*>(self);
    // With 256 KiB or more unread, the chunk is refused with a pause. libcurl delivers the same
    // chunk again after Read lifts the pause, so nothing is lost.
    if (s->body_.size() - s->bodyRead_ >= kBodyHighWater) {
        s->recvPaused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    // Dropping the consumed prefix before appending keeps the buffer to the unread bytes plus one
    // chunk.
    if (s->bodyRead_ > 0) {
        s->body_.erase(0, s->bodyRead_);
        s->bodyRead_ = 0;
    }
    s->body_.append(buf, size * n);
    s->activity_ += size * n;
    return size * n;
}

size_t CurlStream::OnHeader(char* buf, size_t size, size_t n, void* self) {
    auto* s = static_cast<CurlStream*>(self);
    const size_t len = size * n;
    s->activity_ += len;
    QString line = QString::fromUtf8(buf, static_cast<qsizetype>(len));
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    if (s->headersDone_) {
        // Trailers after a chunked body count as headers.
        s->AddHeader(line);
    } else if (s->atStatusLine_) {
        // Each reply head (a 1xx before the final one) starts with its status
        // line. libcurl has read the code; taking its reading keeps a header
        // line that merely looks like a status line from passing for one.
        s->atStatusLine_ = false;
        // Each status line starts a new head, so the headers of a 1xx reply are dropped when the
        // next head begins. Example: "100 Continue" then "200 OK" leaves only the 200's status and
        // headers.
        s->headers_.clear();
        long code = 0;
        curl_easy_getinfo(s->easy_, CURLINFO_RESPONSE_CODE, &code);
        s->status_ = code;
        s->statusText_ = ReasonPhrase(line);
    } else if (line.isEmpty()) {
        // A blank line ends a head. Only a final status of 200 or more ends header parsing; after
        // a 1xx, the next line is again a status line.
        s->atStatusLine_ = true;
        if (s->status_ >= 200) s->headersDone_ = true;
    } else {
        s->AddHeader(line);
    }
    return len;
}

void CurlStream::AddHeader(const QString& line) {
    const qsizetype colon = line.indexOf(':');
    if (colon > 0) headers_.emplace_back(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
}

void CurlStream::UpdatePause() {
    // curl_easy_pause takes the whole mask, so both flags go in together; clearing one must not
    // change the other direction.
    const int mask = (sendPaused_ ? CURLPAUSE_SEND : 0) | (recvPaused_ ? CURLPAUSE_RECV : 0);
    curl_easy_pause(easy_, mask);
}

void CurlStream::Perform() {
    int running = 0;
    // A multi handle error ends the stream as done with CURLE_FAILED_INIT, which Read then reports
    // as failure.
    if (curl_multi_perform(multi_, &running) != CURLM_OK) {
        done_ = true;
        result_ = CURLE_FAILED_INIT;
        return;
    }
    int left = 0;
    // Every queued message is read, but only this stream's completion is kept.
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy_) {
            done_ = true;
            result_ = msg->data.result;
        }
    }
}

bool CurlStream::Drive(const std::function<bool()>& until, std::chrono::milliseconds stall) {
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    std::uint64_t seen = activity_;
    for (;;) {
        // The condition is checked before and after each step, so a state already reached by
        // earlier callbacks returns at once.
        if (until()) return true;
        if (done_ || failed_) return false;
        Perform();
        if (until()) return true;
        // A transfer that finished without meeting the condition returns false.
        if (done_) return false;
        if (!ready_) {
            // Until the connection (and TLS) is up, the connect time-out
            // that libcurl enforces is the limit; the stall clock starts then.
            curl_off_t pretransfer = 0;
            curl_easy_getinfo(easy_, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
            // PRETRANSFER_TIME_T stays zero until the connection is ready, so a slow connect never
            // counts as a stall.
            ready_ = pretransfer > 0;
            last = Clock::now();
        } else if (activity_ != seen) {
            seen = activity_;
            last = Clock::now();
        } else if (Clock::now() - last > stall) {
            failed_ = true;  // a stalled request is not picked up again
            return false;
        }
        curl_multi_poll(multi_, nullptr, 0, kPollMs, nullptr);
    }
}

bool CurlStream::Begin() {
    if (!Valid() || added_) return false;
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) return false;
    added_ = true;
    const bool wantBody = request_.method == "POST" && request_.bodyLength > 0;
    // A GET waits for the complete final head. A POST with a body waits until libcurl asks for the
    // first body byte, or until a reply head arrives first.
    const bool ok = Drive([&] { return wantBody ? bodyAsked_ || headersDone_ : headersDone_; },
                          request_.options.stallTimeout);
    // A reply that came before any body byte was asked for still counts:
    // the server has spoken.
    return ok || (headersDone_ && !failed_);
}

bool CurlStream::Write(const char* data, std::size_t n) {
    if (failed_) return false;
    // An empty write succeeds even after the transfer has finished.
    if (n == 0) return true;
    if (done_) return false;
    // pending_ points into the caller's buffer only while this call runs; OnRead copies out of it.
    pending_ = data;
    pendingLeft_ = n;
    if (sendPaused_) {
        sendPaused_ = false;
        UpdatePause();
    }
    const bool ok = Drive([&] { return pendingLeft_ == 0; }, request_.options.stallTimeout);
    pending_ = nullptr;
    if (!ok) {
        // The unsent rest is discarded, and failed_ makes every later call fail.
        pendingLeft_ = 0;
        failed_ = true;
    }
    return ok;
}

bool CurlStream::FinishRequest() {
    if (failed_) return false;
    // Already true when Begin saw the whole head before returning.
    if (headersDone_) return true;
    const bool ok = Drive([&] { return headersDone_; }, request_.options.stallTimeout);
    return ok || (headersDone_ && !failed_);
}

long long CurlStream::Read(char* data, std::size_t n) {
    if (failed_) return -1;
    // With the buffer drained, reception is unpaused and Drive waits for new data or the end of
    // the transfer.
    if (bodyRead_ == body_.size()) {
        if (recvPaused_) {
            recvPaused_ = false;
            UpdatePause();
        }
        Drive([&] { return bodyRead_ < body_.size() || done_; }, request_.options.stallTimeout);
        if (bodyRead_ == body_.size()) {
            // Only a transfer that ended with CURLE_OK gives 0. A stall or any libcurl error gives
            // -1 and marks the stream failed.
            if (done_ && result_ == CURLE_OK) return 0;
            failed_ = true;
            return -1;
        }
    }
    const std::size_t take = std::min(n, body_.size() - bodyRead_);
    std::memcpy(data, body_.data() + bodyRead_, take);
    bodyRead_ += take;
    // Once fully read, the buffer is reset, so OnWrite appends from the front.
    if (bodyRead_ == body_.size()) {
        body_.clear();
        bodyRead_ = 0;
    }
    return static_cast<long long>(take);
}

}  // namespace Quaro
