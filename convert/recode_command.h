#pragma once
// The converter's command: one of four forms, chosen by whether a bit rate
// and a frame size are wanted. Built as an argument vector so that no file
// name can ever add or change an argument; the command log gets a readable
// line of the same command.
//
// Like the cover command, the input is read only as a local file with the
// demuxer the probe accepted: a source replaced by a playlist after it was
// added, or an output name that looks like an address, is never followed.

#include <QString>
#include <QStringList>

namespace kiv {

// Arguments after the program name, in this order:
//   -hide_banner -nostdin -nostats -loglevel level+warning
//   -progress file:<progressPath> -y -protocol_whitelist file [-f <inputFormat>]
//   -i file:<sourcePath> [-b <bitRate>] [-s <resolution>] file:<outputPath>
// Empty bitRate, resolution or inputFormat leaves that option out. Relative
// paths are made absolute. Messages carry their level ("[error] …"), so a
// failure's reason can be found in the converter's log.
QStringList RecodeArguments(const QString& progressPath, const QString& sourcePath,
                            const QString& bitRate, const QString& resolution,
                            const QString& outputPath, const QString& inputFormat = {});

// "ffmpeg … -progress "…" -y … -i "…" … "…" " as the command log shows it:
// every path in double quotes, one space after the last argument.
QString RecodeCommandLine(const QString& program, const QStringList& arguments);

}  // namespace kiv
