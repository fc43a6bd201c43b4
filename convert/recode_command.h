#pragma once
// The converter's command: one of four forms, chosen by whether a bit rate
// and a frame size are wanted. Built as an argument vector so that no file
// name can ever add or change an argument; the command log gets a readable
// line of the same command.

#include <QString>
#include <QStringList>

namespace kiv {

// Arguments after the program name, in this order: -progress <progressPath>
// -y -i <sourcePath> [-b <bitRate>] [-s <resolution>] <outputPath>.
// Empty bitRate or resolution leaves that option out.
QStringList RecodeArguments(const QString& progressPath, const QString& sourcePath,
                            const QString& bitRate, const QString& resolution,
                            const QString& outputPath);

// "ffmpeg -progress "…" -y -i "…" … "…" " as the command log shows it: every
// path in double quotes, one space after the last argument.
QString RecodeCommandLine(const QString& program, const QStringList& arguments);

}  // namespace kiv
