#pragma once
// Which converter program to run: the setting when given, else "ffmpeg"
// beside the executable, else "ffmpeg" looked up on PATH.

#include <QString>

namespace kiv {

QString FfmpegProgram();

}  // namespace kiv
