#pragma once
// The codec of a source's cover picture, read from the file's header the
// way the converter will read it: as a local file, with the demuxer the
// probe accepted. The cover is copied into the output only in a codec every
// target container takes.

#include <QString>

namespace kiv {

// The codec name of stream `stream` ("mjpeg", "png", "gif" …); empty when
// the file or the stream cannot be read.
QString CoverCodecName(const QString& sourcePath, const QString& inputFormat, int stream);

}  // namespace kiv
