// The libcurl helpers: text GET, byte GET and file download.

#include "net/curl_common.h"
#include "net/transport.h"

#include <QDebug>
#include <QFile>

#include <cstdio>

namespace kiv {

using netdetail::ByteCollector;
using netdetail::CurlEasy;

QString CurlGetText(const QString& url, bool utf8, const NetOptions& options) {
    (void)utf8;  // the local narrow encoding is UTF-8 as well
    ByteCollector collector;
    CurlEasy curl;
    if (curl) {
        const std::string u = url.toStdString();
        const std::string auth = options.basicAuth.toStdString();
        curl.ApplyCommon(options, kCurlGetTextConnectTimeout);
        curl_easy_setopt(curl.get(), CURLOPT_URL, u.c_str());
        if (!auth.empty()) curl_easy_setopt(curl.get(), CURLOPT_USERPWD, auth.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &ByteCollector::Write);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &collector);
        curl_easy_perform(curl.get());
    }
    // Decoded once at the end: a character split across two chunks stays whole.
    return QString::fromUtf8(collector.bytes.data(),
                             static_cast<qsizetype>(collector.bytes.size()));
}

QByteArray CurlGetBytes(const QString& url, const QString& user, const QString& password,
                        const NetOptions& options) {
    ByteCollector collector;
    CurlEasy curl;
    if (!curl) return {};
    const std::string u = url.toStdString();
    const std::string auth = (user + ':' + password).toStdString();
    curl.ApplyCommon(options, kCurlGetBytesConnectTimeout);
    curl_easy_setopt(curl.get(), CURLOPT_URL, u.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_USERPWD, auth.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &ByteCollector::Write);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &collector);
    const CURLcode rc = curl_easy_perform(curl.get());
    if (rc != CURLE_OK) qDebug("curl_easy_perform error = %d", static_cast<int>(rc));
    return QByteArray(collector.bytes.data(), static_cast<qsizetype>(collector.bytes.size()));
}

bool CurlDownloadFile(const QString& url, const QString& path, const NetOptions& options) {
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file) {
        qDebug("fopen error");
        return false;
    }
    CurlEasy curl;
    CURLcode rc = CURLE_FAILED_INIT;
    if (curl) {
        const std::string u = url.toStdString();
        curl.ApplyCommon(options, std::chrono::milliseconds{0});
        curl_easy_setopt(curl.get(), CURLOPT_URL, u.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &std::fwrite);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, file);
        curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, static_cast<long>(kCurlMaxRedirects));
        // An error page is not the picture that was asked for.
        curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
        rc = curl_easy_perform(curl.get());
        if (rc != CURLE_OK) qDebug("curl_easy_perform error = %d", static_cast<int>(rc));
    }
    const bool closed = std::fclose(file) == 0;
    return rc == CURLE_OK && closed;
}

}  // namespace kiv
