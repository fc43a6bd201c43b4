#include "account/head_picture.h"

#include "base/app_globals.h"
#include "net/transport.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryFile>
#include <QUrl>

#include <cstdio>

namespace kiv {

QString DownloadHeadPicture(const QString& url, const QString& folder, std::uint64_t maxBytes) {
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QString();
    // A name of our own in the folder, so the final move stays on one file system.
    QTemporaryFile reserve(AppPathJoin(folder, QStringLiteral("head-XXXXXX")));
    reserve.setAutoRemove(false);
    if (!reserve.open()) return QString();
    const QString path = reserve.fileName();
    reserve.close();
    const bool arrived = DownloadFile(url, path, CreationDisposition::CreateAlways, nullptr,
                                      NetOptions::FromSettings(), maxBytes) == kDownloadOk;
    QFile::remove(path + QStringLiteral(".upd"));
    if (arrived) {
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        if (!reader.read().isNull()) return path;
    }
    QFile::remove(path);
    return QString();
}

QString InstallHeadPicture(const QString& downloaded, const QString& folder) {
    const QString target = AppPathJoin(folder, QString::fromLatin1(kHeadPictureName));
    // rename() replaces the old picture in one step: there is always one.
    if (std::rename(QFile::encodeName(downloaded).constData(),
                    QFile::encodeName(target).constData()) != 0) {
        QFile::remove(downloaded);
        return QString();
    }
    return target;
}

}  // namespace kiv
