#pragma once
// Short synchronous requests, each on its own connection. None of them throws:
// failure is an empty result, false or kDownloadFailed.

#include "net/net_options.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace kiv {

// libcurl helpers.
constexpr std::chrono::milliseconds kCurlGetTextConnectTimeout{20'000};
constexpr std::chrono::milliseconds kCurlGetBytesConnectTimeout{30'000};
constexpr int kCurlMaxRedirects = 5;

// GET as text, UTF-8 decoded (the local narrow encoding is UTF-8 too). Sends
// options.basicAuth. What arrived is returned even when the transfer failed.
QString CurlGetText(const QString& url, bool utf8,
                    const NetOptions& options = NetOptions::FromSettings());
// GET as raw bytes with basic auth user:password.
QByteArray CurlGetBytes(const QString& url, const QString& user, const QString& password,
                        const NetOptions& options = NetOptions::FromSettings());
// GET into a file at path, following at most kCurlMaxRedirects redirects.
// True when the transfer succeeded.
bool CurlDownloadFile(const QString& url, const QString& path,
                      const NetOptions& options = NetOptions::FromSettings());

// Raw socket GET: the first "{" to the first "}" of the reply body.
constexpr int kSocketGetMaxReply = 4095;
// timeoutMs 0 means kDefaultStallTimeout.
QString SocketGet(const QString& url, int timeoutMs);

// True when the host of url (IPv4) answers a connection on the address's
// port with a refusal: nothing listens there. False when it connects, when
// nothing answers within timeoutMs, and when the host is not found.
bool ConnectionRefused(const QString& url, int timeoutMs);

// Stand-ins for the system HTTP stack's helpers.
constexpr int kWinInetGetMaxReply = 4096;

// POST as application/x-www-form-urlencoded. True when the request went
// through; reply (when given) gets the body read by its Content-Length,
// empty without one.
bool PostText(const QString& url, const char* body, std::size_t bodyLength, QString* reply,
              bool utf8, const NetOptions& options = NetOptions::FromSettings());
// GET of at most kWinInetGetMaxReply bytes; an empty first try is repeated
// once without any proxy. timeoutMs (when not 0) is the connect time-out.
QString WinInetGetText(const QString& url, bool utf8, int timeoutMs,
                       const NetOptions& options = NetOptions::FromSettings());

// DownloadFile result codes.
constexpr std::int32_t kDownloadOk = 0;
constexpr std::int32_t kDownloadFailed = static_cast<std::int32_t>(0x80004005u);  // E_FAIL
constexpr int kDownloadPiece = 8192;
constexpr int kDownloadFailedStatus = 500;
constexpr const char* kDownloadUserAgent = "RoZuzeVado";

enum class CreationDisposition { CreateNew, CreateAlways, OpenAlways, TruncateExisting };

// Told how a download goes; OnProgress may answer 1 to stop it.
class DownloadProgressSink {
public:
    virtual ~DownloadProgressSink() = default;
    virtual void OnStatus(int status) = 0;
    virtual void OnStart(const QString& path, std::uint64_t total) = 0;
    virtual int OnProgress(bool failed, int reserved, std::uint64_t done, std::uint64_t total) = 0;
    virtual void OnComplete() = 0;
};

// GET of path's new content into path + ".upd" (readable and writable by the
// user only), moved over path only when status 200 came with a Content-Length
// and every announced byte arrived. The ".upd" file stays after a failure.
// maxBytes (0: no limit) caps the body: a larger Content-Length is refused
// before anything is written, and a body that grows past it is cut off.
std::int32_t DownloadFile(const QString& url, const QString& path,
                          CreationDisposition creation = CreationDisposition::CreateAlways,
                          DownloadProgressSink* sink = nullptr,
                          const NetOptions& options = NetOptions::FromSettings(),
                          std::uint64_t maxBytes = 0);

}  // namespace kiv
