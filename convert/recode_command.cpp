#include "recode_command.h"

#include <QFileInfo>

namespace kiv {
namespace {

// "file:" keeps a name with a ':' from being taken for a protocol, and an
// absolute path keeps one that starts with '-' from being read as an option.
QString AsFileArgument(const QString& path) {
    const QString absolute = path.startsWith('/') ? path : QFileInfo(path).absoluteFilePath();
    return QStringLiteral("file:") + absolute;
}

}  // namespace

QStringList RecodeArguments(const QString& progressPath, const QString& sourcePath,
                            const QString& bitRate, const QString& resolution,
                            const QString& outputPath, const QString& inputFormat) {
    QStringList args{"-hide_banner", "-nostdin", "-nostats", "-loglevel", "level+warning",
                     "-progress", AsFileArgument(progressPath), "-y",
                     "-protocol_whitelist", "file"};
    if (!inputFormat.isEmpty()) {
        args << "-f" << inputFormat;
        // A picture is read as itself, never as the first of a numbered series.
        if (inputFormat == QLatin1String("image2")) args << "-pattern_type" << "none";
    }
    args << "-i" << AsFileArgument(sourcePath);
    if (!bitRate.isEmpty()) args << "-b" << bitRate;
    if (!resolution.isEmpty()) args << "-s" << resolution;
    args << AsFileArgument(outputPath);
    return args;
}

QString RecodeCommandLine(const QString& program, const QStringList& arguments) {
    QString line = program;
    bool quoteNext = false;
    for (const QString& arg : arguments) {
        line += ' ';
        // Paths follow "-progress" and "-i", and the last argument is the output.
        const bool isPath = quoteNext || &arg == &arguments.last();
        line += isPath ? '"' + arg + '"' : arg;
        quoteNext = arg == "-progress" || arg == "-i";
    }
    return line + ' ';
}

}  // namespace kiv
