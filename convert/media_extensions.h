#pragma once
// The file name extensions the FFmpeg libraries of this machine read as
// video or audio, for the open-file dialog: taken from the libraries' own
// demuxer list, so a newer FFmpeg offers what it reads without a change here.

#include <QStringList>

namespace kiv {

// Lower case, without the dot, sorted, each once. Pictures, subtitles,
// text, playlists and stream descriptions are left out. Made once per process.
const QStringList& MediaFileExtensions();

}  // namespace kiv
