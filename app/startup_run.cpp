#include "app/single_instance.h"
#include "app/startup.h"
#include "app/window_probe.h"
#include "base/app_globals.h"
#include "base/command_log.h"
#include "base/oem_config.h"
#include "convert/recode_job.h"
#include "convert/work_file_journal.h"
#include "mainwnd/main_window.h"
#include "ui/engine/paint_manager.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace kiv {
namespace {

void centreOnScreen(QWidget* w) {
    const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = w->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    w->move(frame.topLeft());
}

}  // namespace

int RunApplication(const unsigned char* skinData, std::size_t skinSize, const QStringList& files) {
    if (!skinData || skinSize == 0) {
        QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kSkinMissingCaption),
                        QString::fromUtf8(kSkinMissingText), QMessageBox::Ok);
        box.exec();
        return 0;
    }
    COemConfig::Instance().SetSkinArchive(skinData, skinSize);
    // From here on every window takes its layout and pictures from the archive.
    CPaintManagerUI::SetInstancePath(CAppGlobals::Instance().appFolder());
    CPaintManagerUI::SetResourceZip(skinData, skinSize);

    // Without a data folder there is no place for the log: leave it out
    // rather than writing below the file system's root.
    const CAppGlobals& globals = CAppGlobals::Instance();
    if (!globals.dataFolder().isEmpty()) {
        const QString logFolder = globals.logFolder();
        if (!QFileInfo::exists(logFolder)) QDir().mkdir(logFolder);
        CCommandLog::Instance().Open(CommandLogPath(logFolder));
        // What converters of a killed or crashed copy were writing.
        WorkFileJournal(globals.dataFolder()).RemoveLeftovers();
    }

    QPointer<QWidget> window = CreateMainWindow();
    if (window) {
        QObject::connect(window, &QObject::destroyed, qApp, &QCoreApplication::quit);
        // Files handed over by later starts ("open with", a file dropped on
        // the launcher) join the list like a drop.
        CInstanceServer server(window, AddFilesToMainWindow);
        server.Listen();
        centreOnScreen(window);
        window->show();
        StartWindowProbe(window);
        if (!files.isEmpty())
            QTimer::singleShot(0, window, [files] { AddFilesToMainWindow(files); });
        QApplication::exec();
        DestroyMainWindow();  // still there when a signal or the window manager ended the loop
        // Conversions stopped by the close end their converters and remove
        // their unfinished files off the window thread; the program waits
        // for that only now that the window is gone.
        WaitForStoppedJobs(kStoppedJobsWaitMs);
    }
    return 0;
}

}  // namespace kiv
