/*
 * Writes GIF89a files from palette-index frames. EncodeGif checks the animation, then writes the
 * header, a global palette padded to a power of two and a looping extension. For each frame it
 * adds a graphic control block, an image descriptor and the LZW data from LzwCompress, cut into
 * 255-byte sub-blocks. BitPacker packs the variable-width LZW codes starting from the least
 * significant bit.
 */
#include "gif_writer.h"

#include <unordered_map>

namespace kivtools {
namespace {

class BitPacker {
public:
    void Put(int code, int bits) {
        // count_ is always below 8 on entry and codes are at most 12 bits wide, so the accumulator
        // never holds more than 19 bits.
        acc_ |= static_cast<quint32>(code) << count_;
        count_ += bits;
        while (count_ >= 8) {
            out_.append(static_cast<char>(acc_ & 0xFF));
            acc_ >>= 8;
            count_ -= 8;
        }
    }
    QByteArray Finish() {
        // Flushes leftover bits as one last byte whose high bits are zero.
        if (count_ > 0) out_.append(static_cast<char>(acc_ & 0xFF));
        acc_ = 0;
        count_ = 0;
        return out_;
    }

private:
    QByteArray out_;
    quint32 acc_ = 0;
    int count_ = 0;
};

// 16-bit little-endian, the byte order GIF uses.
void PutShort(QByteArray& out, int v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
}

}  // namespace

QByteArray LzwCompress(const QByteArray& indices, int minCodeSize) {
    // Example with minCodeSize 2: clear is 4, end is 5, new codes start at 6 and the code width
    // starts at 3 bits.
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    BitPacker bits;
    std::unordered_map<quint32, int> table;  // (prefix code << 8 | byte) -> code
    int next = end + 1;
    int width = minCodeSize + 1;
    bits.Put(clear, width);
    if (indices.isEmpty()) {
        bits.Put(end, width);
        return bits.Finish();
    }
    // Single indices are their own codes, so the first index starts the current string.
    int prefix = static_cast<uchar>(indices[0]);
    for (qsizetype i = 1; i < indices.size(); ++i) {
        const int c = static_cast<uchar>(indices[i]);
        const quint32 key = (static_cast<quint32>(prefix) << 8) | static_cast<quint32>(c);
        auto it = table.find(key);
        if (it != table.end()) {
            prefix = it->second;
            continue;
        }
        // The string cannot be extended, so its code is written and the new string gets the next
        // free code.
        bits.Put(prefix, width);
        if (next < 4096) {
            table.emplace(key, next);
            // The decoder widens one code later than the encoder adds it.
            if (next == (1 << width) && width < 12) ++width;
            ++next;
        } else {
            // At 4096 codes the table is full. A clear code is written at the current width, the
            // table and width reset, and this string gets no code.
            bits.Put(clear, width);
            table.clear();
            next = end + 1;
            width = minCodeSize + 1;
        }
        // Starts again from the index that could not be appended.
        prefix = c;
    }
    // Writes the pending string, then the end code.
    bits.Put(prefix, width);
    bits.Put(end, width);
    return bits.Finish();
}

QByteArray EncodeGif(const GifAnimation& a) {
    // Rejects zero or negative size, a palette that is empty or larger than 256, and an animation
    // with no frames; an empty result signals the failure.
    if (a.width <= 0 || a.height <= 0 || a.palette.isEmpty() || a.palette.size() > 256 ||
        a.frames.isEmpty())
        return {};
    int sizeBits = 1;  // palette of 2^sizeBits entries
    while ((1 << sizeBits) < a.palette.size()) ++sizeBits;
    const int minCodeSize = std::max(2, sizeBits);

    QByteArray out("GIF89a");
    PutShort(out, a.width);
    PutShort(out, a.height);
    // Sets the global palette flag and stores sizeBits - 1 as both colour resolution and table
    // size. sizeBits 3 gives 0xA2.
    out.append(static_cast<char>(0x80 | ((sizeBits - 1) << 4) | (sizeBits - 1)));
    out.append('\0');  // background colour index
    out.append('\0');  // square pixels
    for (int i = 0; i < (1 << sizeBits); ++i) {
        // Unused slots of the padded table are black.
        const QColor c = i < a.palette.size() ? a.palette[i] : QColor(0, 0, 0);
        out.append(static_cast<char>(c.red()));
        out.append(static_cast<char>(c.green()));
        out.append(static_cast<char>(c.blue()));
    }
    // Loop for ever.
    out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (const QByteArray& frame : a.frames) {
        // A frame of the wrong size, or one with an index outside the palette, discards the whole
        // output.
        if (frame.size() != static_cast<qsizetype>(a.width) * a.height) return {};
        for (char idx : frame)
            if (static_cast<uchar>(idx) >= a.palette.size()) return {};
        out.append("\x21\xF9\x04\x04", 4);  // graphic control: keep the frame
        PutShort(out, a.delayCentiseconds);
        // The transparent index byte, unused because the flag is clear, and then the block
        // terminator.
        out.append('\0');
        out.append('\0');
        // An image descriptor at 0,0 that covers the full canvas.
        out.append('\x2C');
        PutShort(out, 0);
        PutShort(out, 0);
        PutShort(out, a.width);
        PutShort(out, a.height);
        out.append('\0');  // no local palette, not interlaced
        out.append(static_cast<char>(minCodeSize));
        const QByteArray data = LzwCompress(frame, minCodeSize);
        // Each sub-block starts with its length of 1 to 255 bytes; a zero length then closes the
        // frame's data.
        for (qsizetype pos = 0; pos < data.size(); pos += 255) {
            const qsizetype n = std::min<qsizetype>(255, data.size() - pos);
            out.append(static_cast<char>(n));
            out.append(data.constData() + pos, n);
        }
        out.append('\0');
    }
    // The GIF trailer byte.
    out.append('\x3B');
    return out;
}

}  // namespace kivtools
