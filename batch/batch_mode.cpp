#include "batch/batch_mode.h"

#include "base/app_globals.h"
#include "base/command_log.h"
#include "batch/batch_options.h"
#include "batch/batch_run.h"
#include "batch/command_line.h"
#include "convert/output_settings.h"
#include "convert/recode_controller.h"
#include "convert/work_file_journal.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

namespace kiv {
namespace {

void WriteOut(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void WriteError(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
}

}  // namespace

int RunBatchMode(const QStringList& arguments) {
    QString error;
    const auto options = ParseBatchArguments(arguments.mid(1), &error);
    if (!options) {
        WriteError(QStringLiteral("kiv-video-converter: %1\n").arg(error) + BatchUsage());
        return kBatchBadArguments;
    }
    if (options->help) {
        WriteOut(BatchUsage().toUtf8());
        return kBatchAllSucceeded;
    }
    if (options->version) {
        WriteOut(VersionLine().toUtf8());
        return kBatchAllSucceeded;
    }
    // Conversions are for a logged-in user, as in the window: the account
    // the window's login stored.
    const CAppGlobals& globals = CAppGlobals::Instance();
    if (globals.account().isEmpty()) {
        WriteError(QString::fromUtf8(kBatchLoginMessage));
        return kBatchNotLoggedIn;
    }

    // A file the probe cannot read is told in its own line; the media
    // libraries' messages about it would only clutter the terminal.
    av_log_set_level(AV_LOG_QUIET);

    const RecodeControllerOptions defaults = DefaultRecodeOptions();
    BatchSettings settings;
    settings.job = defaults.job;
    settings.outputFolder = options->outputFolder.isEmpty()
                                ? InitOutputFolder(defaults.documentsFolder, defaults.pathIni)
                                : QFileInfo(options->outputFolder).absoluteFilePath();
    if (!QFileInfo(settings.outputFolder).isDir() && !QDir().mkpath(settings.outputFolder)) {
        WriteError(QStringLiteral("kiv-video-converter: cannot create the output folder %1\n")
                       .arg(settings.outputFolder));
        return kBatchBadArguments;
    }
    settings.jobs = options->jobs > 0 ? options->jobs : std::max(1, QThread::idealThreadCount());
    settings.write = WriteOut;
    settings.terminal = ::isatty(STDOUT_FILENO) == 1;

    // The window's logs: the command log, and the work files of a copy
    // that was killed (the journal keeps those of running copies).
    if (!globals.dataFolder().isEmpty()) {
        QDir().mkpath(globals.logFolder());
        CCommandLog::Instance().Open(CommandLogPath(globals.logFolder()));
        WorkFileJournal(globals.dataFolder()).RemoveLeftovers();
    }
    return RunBatch(*options, settings);
}

}  // namespace kiv
