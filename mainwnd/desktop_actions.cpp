#include "mainwnd/desktop_actions.h"

#include "ui/shell_open.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

namespace kiv {

QString VideoFileDialogFilter() {
    QString patterns = QString::fromUtf8(kVideoFilterPatterns);
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    return QString::fromUtf8(kVideoFilterText) + QStringLiteral(" (") + patterns +
           QLatin1Char(')');
}

QStringList DesktopActions::ChooseVideoFiles(QWidget* owner) {
    // No title and no start folder: the dialog remembers where it was.
    return QFileDialog::getOpenFileNames(owner, QString(), QString(), VideoFileDialogFilter());
}

QString DesktopActions::ChooseFolder(QWidget* owner) {
    return QFileDialog::getExistingDirectory(owner, QString(), QString(),
                                             QFileDialog::ShowDirsOnly);
}

bool DesktopActions::OpenUrl(const QString& url) { return OpenDocument(url); }

bool DesktopActions::OpenLocalPath(const QString& path) {
    // Always as a file URL, so a name that looks like an address stays a file.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool DesktopActions::ShowInFileManager(const QString& filePath) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    if (bus.isConnected() && bus.interface() &&
        bus.interface()->isServiceRegistered(service).value()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, QStringLiteral("/org/freedesktop/FileManager1"), service,
            QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(filePath).toString()} << QString();
        if (bus.call(call, QDBus::Block, 3000).type() != QDBusMessage::ErrorMessage) return true;
    }
    return OpenLocalPath(QFileInfo(filePath).path());
}

}  // namespace kiv
