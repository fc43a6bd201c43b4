#pragma once
// Small test clips made by the real ffmpeg from its built-in test sources.

#include <QString>
#include <QStringList>

namespace kivtest {

struct ClipSpec {
    double seconds = 2.0;
    int width = 160;
    int height = 120;
    int rate = 25;
    bool audio = false;           // add a sine tone
    bool video = true;            // false: audio only
    QStringList extraOutputArgs;  // e.g. {"-c:v", "mpeg4"}
};

// Writes the clip to path (the container follows the extension).
// Returns false and fails the current test when ffmpeg could not make it.
bool MakeClip(const QString& path, const ClipSpec& spec = {});

// Runs ffmpeg quietly with these arguments after the usual "-hide_banner
// -loglevel error -nostdin -y"; true when it exited with 0. Fails the current
// test with ffmpeg's messages otherwise. Started with posix_spawn rather than
// QProcess, whose way of starting a child confuses the thread checker about
// every thread that the test starts afterwards.
bool RunFfmpeg(const QStringList& arguments);

}  // namespace kivtest
