#include "batch/batch_options.h"

#include "convert/output_settings.h"

namespace kiv {

bool IsBatchCommand(const QStringList& arguments) {
    return !arguments.isEmpty() && arguments.first() == QLatin1String(kConvertSwitch);
}

QString BatchUsage() {
    return QStringLiteral(
        "Usage: kiv-video-converter --convert [options] FILE...\n"
        "Converts the files without the window, with the window's formats, sizes and rules.\n"
        "  --format mp4|mkv|avi|wmv|flv|mov   output container (default mp4)\n"
        "  --size origin|1080|720|dvd|tv|phone  frame size preset (default origin)\n"
        "  --quality auto|small                auto keeps the source's bit rate (default)\n"
        "  --output DIR                        output folder (default: the window's)\n"
        "  --jobs N                            conversions at once (default: one per core)\n"
        "  --json                              one JSON object per finished file\n"
        "  --version                           the program's version\n"
        "Exit status: 0 all converted, 1 some failed or refused, 2 bad arguments,\n"
        "3 nobody logged in (log in with the window first).\n");
}

std::optional<BatchOptions> ParseBatchArguments(const QStringList& arguments, QString* error) {
    BatchOptions options;
    const auto fail = [error](const QString& why) {
        if (error) *error = why;
        return std::nullopt;
    };
    bool filesOnly = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (filesOnly || !arg.startsWith(QLatin1String("--"))) {
            options.files << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            filesOnly = true;
            continue;
        }
        QString name = arg, value;
        bool hasValue = false;
        if (const qsizetype eq = arg.indexOf(QLatin1Char('=')); eq > 0) {
            name = arg.left(eq);
            value = arg.mid(eq + 1);
            hasValue = true;
        }
        if (name == QLatin1String("--json") || name == QLatin1String("--help") ||
            name == QLatin1String("--version")) {
            if (hasValue) return fail(QStringLiteral("%1 takes no value").arg(name));
            (name == QLatin1String("--json")   ? options.json
             : name == QLatin1String("--help") ? options.help
                                               : options.version) = true;
            continue;
        }
        static const QStringList valued{"--format", "--size", "--quality", "--output", "--jobs"};
        if (!valued.contains(name)) return fail(QStringLiteral("unknown option %1").arg(name));
        if (!hasValue) {
            if (i + 1 >= arguments.size())
                return fail(QStringLiteral("%1 needs a value").arg(name));
            value = arguments[++i];
        }
        if (name == QLatin1String("--format")) {
            options.formatIndex = OutputFormatIndex(value);
            if (options.formatIndex < 0)
                return fail(QStringLiteral("unknown format \"%1\"").arg(value));
        } else if (name == QLatin1String("--size")) {
            options.resolutionIndex = OutputResolutionIndex(value);
            if (options.resolutionIndex < 0)
                return fail(QStringLiteral("unknown size \"%1\"").arg(value));
        } else if (name == QLatin1String("--quality")) {
            if (value.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0)
                options.keepBitRate = true;
            else if (value.compare(QLatin1String("small"), Qt::CaseInsensitive) == 0)
                options.keepBitRate = false;
            else
                return fail(QStringLiteral("unknown quality \"%1\"").arg(value));
        } else if (name == QLatin1String("--output")) {
            if (value.isEmpty()) return fail(QStringLiteral("--output needs a folder"));
            options.outputFolder = value;
        } else {
            bool ok = false;
            options.jobs = value.toInt(&ok);
            if (!ok || options.jobs < 1)
                return fail(QStringLiteral("--jobs needs a whole number of at least 1"));
        }
    }
    if (!options.help && !options.version && options.files.isEmpty())
        return fail(QStringLiteral("no file given"));
    return options;
}

}  // namespace kiv
