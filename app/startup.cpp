#include "app/startup.h"

#include "app/crash_message.h"
#include "app/display_check.h"
#include "app/quit_signals.h"
#include "app/single_instance.h"
#include "app/toolkit_language.h"
#include "base/app_config.h"
#include "base/app_globals.h"
#include "base/oem_config.h"
#include "base/service_settings.h"
#include "base/value_store.h"
#include "batch/batch_mode.h"
#include "batch/batch_options.h"
#include "batch/command_line.h"
#include "convert/file_name_bytes.h"
#include "report/machine_identity.h"
#include "report/statistics_client.h"
#include "ui/web_engine.h"
#include "update/update.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>

#include <cstdio>

namespace kiv {

bool HasUninstallSwitch(const QStringList& arguments) {
    // A whole argument: the menu entry passes file paths, and a video named
    // ~/Videos/uninstall.mp4 must open, not uninstall.
    return arguments.contains(QStringLiteral("/uninstall"), Qt::CaseSensitive);
}

void ConfigureStatistics() {
    CStatisticsClient& stats = CStatisticsClient::Instance();
    stats.SetHost(ServiceSettings::Get().statsHost);
    stats.SetAppIds(kStatisticsAppId, kStatisticsAppApiId);
    stats.SetOs(GetOsName().toStdString());
    stats.SetChannelCode(COemConfig::Instance().partnerId().toStdString());
    stats.SetVersion(InstalledVersion().toStdString());
    stats.SetMachineCode(CUpdate::Instance().MachineCode().toStdString());
    stats.SetOsBit(IsWow64() ? 64 : 32);
}

int RunUninstallNotice() {
    CAppGlobals::Instance();
    COemConfig::Instance().Load();
    ConfigureStatistics();
    CStatisticsClient::Instance().SendAction(kActionUninstall);  // result not needed
    return 0;
}

namespace {

// How long a start waits for a copy that holds the lock to start listening.
constexpr int kFirstCopyStartWaitMs = 10000;
constexpr char kNoInstanceFolderMessage[] =
    "kiv-video-converter: no private folder for the running-copy check; "
    "a second start will not be caught.\n";
constexpr char kFirstCopyBusyMessage[] =
    "kiv-video-converter: another copy is starting but does not answer; ending.\n";

// The helper copy that a crashed copy starts to tell the user.
int ShowCrashMessage(int argc, char** argv, const CrashMessage& message) {
    if (RecordCrashMessageForTest(message)) return 0;
    QApplication app(argc, argv);
    InstallToolkitTranslation();
    QMessageBox box(QMessageBox::NoIcon, message.caption, message.text, QMessageBox::Ok);
    box.exec();
    return 0;
}

}  // namespace

int StartProgram(int argc, char** argv, const unsigned char* skinData, std::size_t skinSize) {
    if (const auto message = CrashMessageRequest(argc, argv))
        return ShowCrashMessage(argc, argv, *message);
    InstallErrorHooks();

    // File names keep what their bytes were, so that one that is not UTF-8
    // is refused rather than taken for another file's name.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << DecodeFileName(argv[i]);
    // Before anything else, and even while another copy runs: the uninstaller
    // waits for this one report.
    if (HasUninstallSwitch(arguments)) return RunUninstallNotice();

    // Conversion without the window: it needs no display, and a window
    // already open is no reason to hand anything over.
    if (IsBatchCommand(arguments)) {
        QCoreApplication app(argc, argv);
        QuitOnTerminationSignals();  // Ctrl+C stops the converters and removes their files
        return RunBatchMode(arguments);
    }

    // Questions about the program are answered without a window, and an
    // option it does not know is not silently taken for nothing.
    QString badOption;
    switch (ReadWindowCommand(arguments, &badOption)) {
        case WindowCommand::Help:
            std::fputs(WindowUsage().toUtf8().constData(), stdout);
            return 0;
        case WindowCommand::Version:
            std::fputs(VersionLine().toUtf8().constData(), stdout);
            return 0;
        case WindowCommand::BadOption:
            std::fprintf(stderr, "kiv-video-converter: unknown option %s (see --help)\n",
                         badOption.toUtf8().constData());
            return 2;
        case WindowCommand::Run:
            break;
    }

    // The toolkit would abort without a screen, leaving a crash report for
    // what is only a wrong environment.
    if (!HasDisplay(CurrentDisplaySettings())) {
        std::fputs(kNoDisplayMessage, stderr);
        return 1;
    }

    // Files from the desktop ("open with", a drop on the launcher) go to the
    // list, this copy's or the running one's.
    QStringList missing;
    const QStringList files = FilesFromArguments(arguments, &missing);
    for (const QString& name : missing)
        std::fprintf(stderr, "kiv-video-converter: %s: no such file\n",
                     ShownFileName(name).toUtf8().constData());

    // Held until the process ends, so a start a moment later hands over
    // instead of building a second window.
    static CInstanceLock instanceLock;
    switch (ClaimInstance(instanceLock, kFirstCopyStartWaitMs, files)) {
        case InstanceRole::First:
            break;
        case InstanceRole::HandedOver:
            return 0;
        case InstanceRole::Unguarded:
            std::fputs(kNoInstanceFolderMessage, stderr);
            break;
        case InstanceRole::Busy:
            std::fputs(kFirstCopyBusyMessage, stderr);
            return 0;
    }

    // Web windows come from a plugin, whose engine has needs of its own
    // that only count before the application object exists.
    PrepareWebEngineProcess();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);  // only the main window ends the run
    InstallToolkitTranslation();
    QuitOnTerminationSignals();

    CAppGlobals::Instance();
    AdoptMachineInstallMessage();
    COemConfig::Instance().Load();
    CAppConfig::Instance().Load();
    ConfigureStatistics();
    const int code = RunApplication(skinData, skinSize, files);
    // A check still running ends here, while the application object exists;
    // a download stops at its next piece.
    CUpdate::Instance().Stop();
    return code;
}

}  // namespace kiv
