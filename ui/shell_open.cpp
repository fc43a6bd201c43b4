#include "ui/shell_open.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace kiv {

bool OpenDocument(const QString& target) {
    if (target.trimmed().isEmpty()) return false;
    // A web address keeps its scheme; anything else is a local path.
    const QUrl url = QUrl(target, QUrl::StrictMode);
    if (url.isValid() && url.scheme().size() > 1 && !QFileInfo::exists(target))
        return QDesktopServices::openUrl(url);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(target));
}

}  // namespace kiv
