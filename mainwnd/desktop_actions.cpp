#include "mainwnd/desktop_actions.h"

#include "base/text_table.h"
#include "convert/media_extensions.h"
#include "ui/shell_open.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace kiv {

QStringList VideoFileDialogFilters() {
    QStringList media;
    for (const QString& extension : MediaFileExtensions())
        media << QStringLiteral("*.") + extension;
    QString patterns = QString::fromUtf8(kVideoFilterPatterns);
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    return {
        GetText(QStringLiteral("MediaFilesFilter")) + QStringLiteral(" (") +
            media.join(QLatin1Char(' ')) + QLatin1Char(')'),
        QString::fromUtf8(kVideoFilterText) + QStringLiteral(" (") + patterns + QLatin1Char(')'),
        GetText(QStringLiteral("AllFilesFilter")) + QStringLiteral(" (*)")};
}

QString VideoDialogStartFolder(const QString& lastFolder) {
    if (!lastFolder.isEmpty() && QFileInfo(lastFolder).isDir()) return lastFolder;
    // The desktop's own videos folder ("视频" on a Chinese desktop).
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (!videos.isEmpty() && QFileInfo(videos).isDir()) return videos;
    return QDir::homePath();
}

DesktopActions::DesktopActions() : openWatch_(std::make_unique<QObject>()) {}

DesktopActions::~DesktopActions() = default;

void DesktopActions::SetOpenFailedHandler(std::function<void()> handler) {
    openFailed_ = std::move(handler);
}

QStringList DesktopActions::ChooseVideoFiles(QWidget* owner) {
    // No title; the dialog opens where the user last picked files, as
    // desktop file dialogs do, rather than in the program's working folder.
    // The media entry holds a few hundred patterns: the entries show their
    // names only.
    const QStringList paths =
        QFileDialog::getOpenFileNames(owner, QString(), VideoDialogStartFolder(lastVideoFolder_),
                                      VideoFileDialogFilters().join(QStringLiteral(";;")), nullptr,
                                      QFileDialog::HideNameFilterDetails);
    if (!paths.isEmpty()) lastVideoFolder_ = QFileInfo(paths.first()).absolutePath();
    return paths;
}

QString DesktopActions::ChooseFolder(QWidget* owner, const QString& startFolder) {
    const QString start = QFileInfo(startFolder).isDir() ? startFolder : QDir::homePath();
    return QFileDialog::getExistingDirectory(owner, QString(), start, QFileDialog::ShowDirsOnly);
}

bool DesktopActions::OpenUrl(const QString& url) {
    return StartOpener(url, openWatch_.get(), [this] {
        if (openFailed_) openFailed_();
    });
}

bool DesktopActions::OpenLocalPath(const QString& path) {
    if (path.isEmpty()) return false;
    // Always as an absolute path, so a name that looks like an address stays a file.
    return StartOpener(QFileInfo(path).absoluteFilePath(), openWatch_.get(), [this] {
        if (openFailed_) openFailed_();
    });
}

bool DesktopActions::ShowInFileManager(const QString& filePath) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    if (bus.isConnected() && bus.interface() &&
        bus.interface()->isServiceRegistered(service).value()) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                           service, QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(filePath).toString()} << QString();
        if (bus.call(call, QDBus::Block, 3000).type() != QDBusMessage::ErrorMessage) return true;
    }
    return OpenLocalPath(QFileInfo(filePath).path());
}

}  // namespace kiv
