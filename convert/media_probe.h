#pragma once
// Reads a source file's container facts with the FFmpeg libraries: duration,
// the streams (MediaFacts), the picture as it is seen, bit rate and size.
// Only the file itself is opened: no network, no playlists or lists of other
// files, no pipes or devices.

#include <QString>

#include <cstdint>
#include <string>

namespace kiv {

class VideoItem;

// Fills the item's probed fields from sourcePath; 1 on success, -1 when it
// is no regular file or cannot be read as media (the item is then refused).
// The list shows the first video stream that is not an attached picture, at
// the size it is displayed with (pixel shape and quarter turns applied); a
// song with a cover is shown by its audio codec and no size.
// The file is closed again before this returns.
std::int32_t ProbeVideo(VideoItem& item);

// "hh:mm:ss" of a duration in microseconds, rounded up 5 ms early; hours are
// not limited to two digits.
QString FormatDuration(std::int64_t microseconds, std::int64_t* wholeSeconds = nullptr);
// Byte size in 1,024-based units with three significant digits, truncated:
// "532 bytes", "1.30 KB", "24.1 MB", "2.00 GB".
QString FormatByteSize(std::int64_t bytes);
// Bits per second estimated from size and whole seconds; "0" for zero seconds.
QString EstimateBitRate(std::int64_t sizeBytes, std::int32_t seconds);

// The demuxer names the probe accepts, comma separated: every demuxer of the
// libraries except those that open other files or addresses named inside the
// input (playlists, concatenation lists, manifests, session descriptions).
const std::string& SafeDemuxerList();
// How the libraries and the ffmpeg program must be given a local path so
// that no prefix of its name is taken for a protocol: "file:" + absolute path.
std::string LocalFileUrl(const std::string& path);

}  // namespace kiv
