/*
 * Answers the window mode's "--version" and "--help" and reads its arguments, where the first
 * help, version or unknown long option decides the answer.
 */
#include "batch/command_line.h"

#include "batch/batch_options.h"

namespace kiv {

QString VersionLine() {
    return QStringLiteral("kiv-video-converter %1\n").arg(QStringLiteral(KIV_VERSION));
}

QString WindowUsage() {
    return QStringLiteral(
               "Usage: kiv-video-converter [FILE...]\n"
               "Opens the converter's window with the files in its list (in the window\n"
               "already open, when there is one).\n"
               "  --help      this text\n"
               "  --version   the program's version\n"
               "\n") +
           BatchUsage();
}

WindowCommand ReadWindowCommand(const QStringList& arguments, QString* badOption) {
    // Arguments are read in order and the first match wins: "--foo --help" gives BadOption.
    for (const QString& arg : arguments) {
        // Must come before the "--" prefix test, which "--" itself would pass; so "-- --help"
        // gives Run.
        if (arg == QLatin1String("--")) break;
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h"))
            return WindowCommand::Help;
        if (arg == QLatin1String("--version")) return WindowCommand::Version;
        if (arg.startsWith(QLatin1String("--"))) {
            if (badOption) *badOption = arg;
            return WindowCommand::BadOption;
        }
    }
    return WindowCommand::Run;
}

}  // namespace kiv
