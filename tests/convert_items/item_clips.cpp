#include "item_clips.h"

#include "tests/support/clips.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>

namespace itemtest {
namespace {

// A pure tone of exactly the given length: 8 kHz mono, so every 1/8000 s is a sample.
bool MakeTone(const QString& path, const QString& seconds) {
    return kivtest::RunFfmpeg(
        {"-f", "lavfi", "-i",
         QStringLiteral("sine=frequency=440:sample_rate=8000:duration=%1").arg(seconds), "-c:a",
         "pcm_s16le", "-bitexact", path});
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool MakeAll(const QString& dir) {
    using kivtest::ClipSpec;
    using kivtest::MakeClip;
    QDir d(dir);
    bool ok =
        MakeClip(d.filePath("clip.mp4"),
                 ClipSpec{2.0, 160, 120, 25, false, true, {"-c:v", "mpeg4"}}) &&
        MakeClip(d.filePath("clip.avi"),
                 ClipSpec{3.0, 320, 240, 25, false, true, {"-c:v", "mjpeg"}}) &&
        MakeClip(d.filePath("clip.ts"),
                 ClipSpec{2.0, 160, 120, 25, false, true, {"-c:v", "mpeg2video"}}) &&
        MakeClip(d.filePath("six.mkv"), ClipSpec{6.0, 64, 48, 5, false, true, {"-c:v", "ffv1"}}) &&
        MakeClip(d.filePath("five.mp4"),
                 ClipSpec{5.0, 64, 48, 5, false, true, {"-c:v", "mpeg4"}}) &&
        MakeTone(d.filePath("tone_59.995.wav"), "59.995") &&
        MakeTone(d.filePath("tone_59.994.wav"), "59.994") &&
        MakeTone(d.filePath("tone_5.999.wav"), "5.999");
    if (!ok) return false;
    // Half an MP4: its index is at the end, so the rest cannot be read.
    QFile whole(d.filePath("clip.mp4"));
    if (!whole.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = whole.readAll();
    const QString clip = d.filePath("clip.mp4");
    const QString segment = d.filePath("clip.ts");
    ok =
        WriteFile(d.filePath("truncated.mp4"), bytes.left(bytes.size() / 2)) &&
        WriteFile(d.filePath("notes.txt"), "Just some notes,\nnot a video at all.\n") &&
        WriteFile(d.filePath("empty.mp4"), QByteArray()) && d.mkpath("folder.mp4") &&
        // Lists of other files dressed up as videos.
        WriteFile(d.filePath("playlist.mp4"),
                  "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n" +
                      segment.toUtf8() + "\n#EXT-X-ENDLIST\n") &&
        WriteFile(d.filePath("remote.m3u8"),
                  "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\nhttp://127.0.0.1:9/seg.ts\n"
                  "#EXT-X-ENDLIST\n") &&
        WriteFile(d.filePath("concat.mp4"), "ffconcat version 1.0\nfile '" + clip.toUtf8() + "'\n");
    return ok;
}

// Red over blue: which way up the video is shows in any picture made from it.
bool MakeRedOverBlue(const QString& path, int width, int height) {
    const QString half = QStringLiteral("s=%1x%2:d=1:r=25").arg(width).arg(height / 2);
    return kivtest::RunFfmpeg(
        {"-f", "lavfi", "-i",
         QStringLiteral("color=c=red:%1[top];color=c=blue:%1[bottom];[top][bottom]vstack")
             .arg(half),
         "-c:v", "libx264", path});
}

bool MakeSolidPicture(const QString& path, const char* colour, const char* size) {
    return kivtest::RunFfmpeg({"-f", "lavfi", "-i",
                               QStringLiteral("color=c=%1:s=%2").arg(colour, size), "-frames:v",
                               "1", "-update", "1", path});
}

// A clip with its video turned on display by a rotate tag; the tag is only
// written when the stream is copied.
bool MakeTurned(const QString& path, const char* degrees) {
    const QString plain = path + ".plain.mp4";
    const bool ok = MakeRedOverBlue(plain, 160, 96) &&
                    kivtest::RunFfmpeg({"-i", plain, "-c", "copy", "-metadata:s:v:0",
                                        QStringLiteral("rotate=%1").arg(degrees), path});
    QFile::remove(plain);
    return ok;
}

// Moves the "udta" box (with the cover) before the tracks in the "moov" box,
// as some taggers write it: the cover is then the first stream. The boxes
// keep their sizes, so the offsets into "mdat" stay right.
bool MoveCoverFirst(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) return false;
    QByteArray bytes = f.readAll();
    auto boxAt = [&](qsizetype at, QByteArray* type) -> qsizetype {
        if (at + 8 > bytes.size()) return 0;
        *type = bytes.mid(at + 4, 4);
        return qFromBigEndian<quint32>(bytes.constData() + at);
    };
    QByteArray type;
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype size = boxAt(at, &type);
        if (size < 8) return false;
        if (type == "moov") {
            QByteArray udta, others;
            for (qsizetype child = at + 8; child < at + size;) {
                const qsizetype childSize = boxAt(child, &type);
                if (childSize < 8) return false;
                (type == "udta" ? udta : others) += bytes.mid(child, childSize);
                child += childSize;
            }
            if (udta.isEmpty()) return false;
            bytes.replace(at + 8, size - 8, udta + others);
            return f.seek(0) && f.write(bytes) == bytes.size();
        }
        at += size;
    }
    return false;
}

// An MP4 whose first stream is a portrait poster (lime, JPEG) and whose
// second is the real video (red, landscape, H.264).
bool MakePosterFirst(const QString& path) {
    const QString poster = path + ".jpg";
    const bool ok =
        MakeSolidPicture(poster, "lime", "64x96") &&
        kivtest::RunFfmpeg({"-i", poster, "-f", "lavfi", "-i", "color=c=red:s=160x120:d=1:r=25",
                            "-map", "0", "-map", "1", "-c:v:0", "copy", "-c:v:1", "libx264",
                            "-disposition:v:0", "attached_pic", path}) &&
        MoveCoverFirst(path);
    QFile::remove(poster);
    return ok;
}

// A song with a lime portrait cover; six seconds, past the covers' seek point.
bool MakeSong(const QString& path, const char* audioCodec, const char* pictureExtension) {
    const QString cover = path + "." + pictureExtension;
    const bool ok =
        MakeSolidPicture(cover, "lime", "64x96") &&
        kivtest::RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=6",
                            "-i", cover, "-map", "0", "-map", "1", "-c:a", audioCodec, "-c:v",
                            "copy", "-disposition:v", "attached_pic", path});
    QFile::remove(cover);
    return ok;
}

// One byte-exact PGS display set: a composition without objects, then its end.
QByteArray PgsDisplaySet(quint32 pts, quint16 number) {
    auto segment = [pts](quint8 type, const QByteArray& payload) {
        QByteArray s("PG");
        char word[4];
        qToBigEndian<quint32>(pts, word);
        s.append(word, 4);
        qToBigEndian<quint32>(0, word);
        s.append(word, 4);
        s.append(static_cast<char>(type));
        qToBigEndian<quint16>(static_cast<quint16>(payload.size()), word);
        s.append(word, 2);
        return s + payload;
    };
    QByteArray composition(11, '\0');
    qToBigEndian<quint16>(64, composition.data());      // width
    qToBigEndian<quint16>(48, composition.data() + 2);  // height
    composition[4] = 0x10;                              // frame rate code
    qToBigEndian<quint16>(number, composition.data() + 5);
    composition[7] = number == 0 ? char(0x80) : char(0);  // the first one starts an epoch
    return segment(0x16, composition) + segment(0x80, QByteArray());
}

// Interlaced MPEG-2 with two audio tracks, text and picture subtitles, a
// font-like attachment and a cover attachment.
bool MakeManyStreams(const QString& path) {
    const QString srt = path + ".srt", sup = path + ".sup", note = path + ".txt",
                  cover = path + ".png";
    const bool ok = WriteFile(srt, "1\n00:00:00,000 --> 00:00:01,000\nHello\n") &&
                    WriteFile(sup, PgsDisplaySet(0, 0) + PgsDisplaySet(90000, 1)) &&
                    WriteFile(note, "not a font\n") && MakeSolidPicture(cover, "lime", "64x96") &&
                    kivtest::RunFfmpeg({"-f",
                                        "lavfi",
                                        "-i",
                                        "testsrc=size=64x48:rate=25:duration=1",
                                        "-f",
                                        "lavfi",
                                        "-i",
                                        "sine=duration=1",
                                        "-f",
                                        "lavfi",
                                        "-i",
                                        "sine=duration=1",
                                        "-i",
                                        srt,
                                        "-f",
                                        "sup",
                                        "-i",
                                        sup,
                                        "-map",
                                        "0",
                                        "-map",
                                        "1",
                                        "-map",
                                        "2",
                                        "-map",
                                        "3",
                                        "-map",
                                        "4",
                                        "-c:v",
                                        "mpeg2video",
                                        "-flags",
                                        "+ildct+ilme",
                                        "-field_order",
                                        "tt",
                                        "-c:a",
                                        "aac",
                                        "-c:s:0",
                                        "srt",
                                        "-c:s:1",
                                        "copy",
                                        "-attach",
                                        note,
                                        "-metadata:s:5",
                                        "mimetype=text/plain",
                                        "-attach",
                                        cover,
                                        "-metadata:s:6",
                                        "mimetype=image/png",
                                        path});
    for (const QString& part : {srt, sup, note, cover}) QFile::remove(part);
    return ok;
}

// Clips made on first use, each on its own, so that a test process makes
// only those it reads.
const std::map<QString, std::function<bool(const QString&)>>& OnDemandClips() {
    static const std::map<QString, std::function<bool(const QString&)>> clips{
        {"poster_first.mp4", MakePosterFirst},
        {"song.mp3", [](const QString& p) { return MakeSong(p, "libmp3lame", "jpg"); }},
        {"song.m4a", [](const QString& p) { return MakeSong(p, "aac", "png"); }},
        {"rotate90.mp4", [](const QString& p) { return MakeTurned(p, "90"); }},
        {"rotate180.mp4", [](const QString& p) { return MakeTurned(p, "180"); }},
        {"rotate270.mp4", [](const QString& p) { return MakeTurned(p, "270"); }},
        {"portrait.mp4", [](const QString& p) { return MakeRedOverBlue(p, 96, 160); }},
        {"anamorphic.mp4",
         [](const QString& p) {
             return kivtest::MakeClip(
                 p, kivtest::ClipSpec{
                        1.0, 120, 96, 25, false, true, {"-vf", "setsar=4/3", "-c:v", "mpeg4"}});
         }},
        {"streams.mkv", MakeManyStreams},
    };
    return clips;
}

QString PreparedDir() {
    static const QString dir = [] {
        const QString final = QStringLiteral(KIV_ITEMS_CLIP_DIR);
        if (QFile::exists(final + "/ready")) return final;
        // Another test process may be making them at the same time: build
        // aside and move into place; the loser throws its copy away.
        QDir().mkpath(QFileInfo(final).path());
        QTemporaryDir tmp(final + ".tmp-XXXXXX");
        tmp.setAutoRemove(true);
        if (!MakeAll(tmp.path()) || !WriteFile(tmp.path() + "/ready", "1")) return final;
        // Names inside the lists point into the folder they were made in.
        for (const char* list : {"playlist.mp4", "concat.mp4"}) {
            QFile f(tmp.path() + "/" + list);
            f.open(QIODevice::ReadOnly);
            QByteArray text = f.readAll();
            f.close();
            text.replace(tmp.path().toUtf8(), final.toUtf8());
            WriteFile(tmp.path() + "/" + list, text);
        }
        if (QDir().rename(tmp.path(), final)) tmp.setAutoRemove(false);
        return final;
    }();
    return dir;
}

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "convert_items_test";
        static char* argv[] = {name, nullptr};
        app_ = new QCoreApplication(argc, argv);
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    QCoreApplication* app_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

QString Clip(const QString& name) {
    const QString path = QDir(PreparedDir()).filePath(name);
    const auto maker = OnDemandClips().find(name);
    if (maker == OnDemandClips().end() || QFile::exists(path)) return path;
    // Made aside and moved into place whole: a process making the same clip
    // at the same time replaces it with an equal one.
    QTemporaryDir tmp(path + ".tmp-XXXXXX");
    const QString made = QDir(tmp.path()).filePath(name);
    if (maker->second(made))
        std::rename(made.toLocal8Bit().constData(), path.toLocal8Bit().constData());
    return path;
}

bool CopyClip(const QString& name, const QString& to) {
    QDir().mkpath(QFileInfo(to).path());
    QFile::remove(to);
    return QFile::copy(Clip(name), to);
}

}  // namespace itemtest
