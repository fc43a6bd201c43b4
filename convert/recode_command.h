#pragma once
// The converter's command. Built as an argument vector so that no file name
// can ever add or change an argument; the command log gets a readable line
// of the same command.
//
// Like the cover command, the input is read only as a local file with the
// demuxer the probe accepted: a source replaced by a playlist after it was
// added, or an output name that looks like an address, is never followed.
//
// With the source's streams known, the command names every stream it keeps,
// as far as the target container holds them: the video, every audio track,
// subtitles and fonts; a song's cover stays a cover instead of becoming a
// video; odd frame sizes are evened out, interlaced video is deinterlaced,
// and a preset size gets square pixels. Without them the converter picks
// the streams itself. Streams the output can take as they are are copied
// (stream_copy.h).

#include "convert/media_facts.h"

#include <QString>
#include <QStringList>

namespace kiv {

// What one conversion asks for beyond its paths.
struct RecodeOptions {
    QString bitRate;       // "-b"; empty: none
    QString resolution;    // "-s", "1280x720"; empty: the source's own size
    QString inputFormat;   // "-f", the demuxer the probe accepted; empty: the converter guesses
    QString outputFormat;  // "MP4" … "MOV": which streams the output can hold
    MediaFacts facts;      // the source's streams; nothing known: the converter's own choice
    QString coverCodec;    // the codec of facts.coverStream ("mjpeg", "png" …); empty: not known
    bool mayCopyStreams = true;  // streams the target holds as they are are copied
};

// Arguments after the program name, in this order:
//   -hide_banner -nostdin -nostats -loglevel level+warning
//   -progress file:<progressPath> -y -protocol_whitelist file [-f <inputFormat>]
//   -i file:<sourcePath> [-map …] [-vf …] [-b <bitRate>] [-s <resolution> [-aspect W:H]]
//   [stream codecs] file:<outputPath>
// Empty options are left out. Relative paths are made absolute. Messages
// carry their level ("[error] …"), so a failure's reason can be found in the
// converter's log.
QStringList RecodeArguments(const QString& progressPath, const QString& sourcePath,
                            const QString& outputPath, const RecodeOptions& options);

// The plain form, without stream facts: the converter picks the streams.
QStringList RecodeArguments(const QString& progressPath, const QString& sourcePath,
                            const QString& bitRate, const QString& resolution,
                            const QString& outputPath, const QString& inputFormat = {});

// "ffmpeg … -progress "…" -y … -i "…" … "…" " as the command log shows it:
// every path in double quotes, one space after the last argument.
QString RecodeCommandLine(const QString& program, const QStringList& arguments);

}  // namespace kiv
