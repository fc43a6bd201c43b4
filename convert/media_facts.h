#pragma once
// What the probe learns about a source's streams beyond what the list shows,
// for the conversion command to keep every track the user has and to give
// the picture the shape it is seen with.

#include <QString>
#include <QStringList>

namespace kiv {

struct MediaFacts {
    // The first video stream that is not an attached picture; -1 without one.
    int videoStream = -1;
    // An attached picture (a song's cover, a download's poster); -1 without one.
    int coverStream = -1;
    // Stored frame size of videoStream (of coverStream when there is no video).
    int width = 0;
    int height = 0;
    // Pixel shape of videoStream; 1:1 when the file does not say.
    int sampleAspectNum = 1;
    int sampleAspectDen = 1;
    // Clockwise turn the player applies, in degrees: 0, 90, 180 or 270.
    int rotation = 0;
    // The source says its video is interlaced (fields, not frames).
    bool interlaced = false;
    int audioStreams = 0;
    // The converter's codec names ("h264", "aac" …): of videoStream, and of
    // every audio stream in the source's order.
    QString videoCodec;
    QStringList audioCodecs;
    int textSubtitleStreams = 0;    // subtitles stored as text (srt, ass, mov_text, webvtt …)
    int bitmapSubtitleStreams = 0;  // subtitles stored as pictures (dvd, pgs, dvb …)
    int attachmentStreams = 0;      // fonts and other attachments of a Matroska file

    bool hasVideo() const { return videoStream >= 0; }
    // Audio whose only picture is its cover: converted as audio.
    bool audioWithCover() const { return videoStream < 0 && coverStream >= 0; }
};

}  // namespace kiv
