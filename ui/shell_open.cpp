#include "ui/shell_open.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace kiv {
namespace {

constexpr char kOpenerProgram[] = "xdg-open";
// An opener that fails later than this was the program it started (a player
// closed with an error), not a failure to open.
constexpr qint64 kOpenerVerdictMs = 10'000;
constexpr int kOpenerStartMs = 5'000;

}  // namespace

bool StartOpener(const QString& argument, QObject* context, std::function<void()> onFailure) {
    const QString program = QStandardPaths::findExecutable(QString::fromLatin1(kOpenerProgram));
    if (program.isEmpty() || argument.isEmpty()) return false;
    // Not owned by anyone: on a desktop without its own launcher the opener
    // runs the program in the foreground and must outlive its caller.
    auto* opener = new QProcess;
    opener->setProgram(program);
    opener->setArguments({argument});
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    if (context && onFailure) {
        QObject::connect(opener, &QProcess::finished, context,
                         [clock, onFailure](int code, QProcess::ExitStatus status) {
                             const bool failed = status != QProcess::NormalExit || code != 0;
                             if (failed && clock.elapsed() < kOpenerVerdictMs) onFailure();
                         });
    }
    QObject::connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
    opener->start();
    if (!opener->waitForStarted(kOpenerStartMs)) {
        delete opener;
        return false;
    }
    return true;
}

bool OpenDocument(const QString& target) {
    if (target.trimmed().isEmpty()) return false;
    // A web address keeps its scheme; anything else is a local path.
    const QUrl url = QUrl(target, QUrl::StrictMode);
    if (url.isValid() && url.scheme().size() > 1 && !QFileInfo::exists(target))
        return QDesktopServices::openUrl(url);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(target));
}

}  // namespace kiv
