#include "recode_command.h"

namespace kiv {
namespace {

// A relative path that starts with '-' would be read as an option, and one
// with a ':' as a protocol; "./" makes both plain file names again.
QString AsFileArgument(const QString& path) {
    if (path.startsWith('/')) return path;
    return "./" + path;
}

}  // namespace

QStringList RecodeArguments(const QString& progressPath, const QString& sourcePath,
                            const QString& bitRate, const QString& resolution,
                            const QString& outputPath) {
    QStringList args{"-progress", AsFileArgument(progressPath), "-y", "-i",
                     AsFileArgument(sourcePath)};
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
