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
    bool audio = false;   // add a sine tone
    bool video = true;    // false: audio only
    QStringList extraOutputArgs;  // e.g. {"-c:v", "mpeg4"}
};

// Writes the clip to path (the container follows the extension).
// Returns false and fails the current test when ffmpeg could not make it.
bool MakeClip(const QString& path, const ClipSpec& spec = {});

}  // namespace kivtest
