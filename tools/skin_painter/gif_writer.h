#pragma once
// A small GIF89a writer: looping animations of palette frames with LZW
// compression. Qt reads GIF but cannot write it, and the skin's loading
// animation is a GIF.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QVector>

namespace kivtools {

struct GifAnimation {
    int width = 0;
    int height = 0;
    QVector<QColor> palette;     // at most 256 colours
    QVector<QByteArray> frames;  // width * height palette indices each
    int delayCentiseconds = 8;   // per frame
};

// The file bytes; empty when the animation is inconsistent.
QByteArray EncodeGif(const GifAnimation& animation);

// LZW code stream of one frame's indices, as GIF packs it into sub-blocks
// (exposed for tests of the encoder).
QByteArray LzwCompress(const QByteArray& indices, int minCodeSize);

}  // namespace kivtools
