#include "item_clips.h"

#include "tests/support/clips.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace itemtest {
namespace {

// A pure tone of exactly the given length: 8 kHz mono, so every 1/8000 s is a sample.
bool MakeTone(const QString& path, const QString& seconds) {
    return kivtest::RunFfmpeg({"-f", "lavfi", "-i",
                      QStringLiteral("sine=frequency=440:sample_rate=8000:duration=%1").arg(seconds),
                      "-c:a", "pcm_s16le", "-bitexact", path});
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool MakeAll(const QString& dir) {
    using kivtest::ClipSpec;
    using kivtest::MakeClip;
    QDir d(dir);
    bool ok = MakeClip(d.filePath("clip.mp4"), ClipSpec{2.0, 160, 120, 25, false, true, {"-c:v", "mpeg4"}}) &&
              MakeClip(d.filePath("clip.avi"), ClipSpec{3.0, 320, 240, 25, false, true, {"-c:v", "mjpeg"}}) &&
              MakeClip(d.filePath("clip.ts"), ClipSpec{2.0, 160, 120, 25, false, true, {"-c:v", "mpeg2video"}}) &&
              MakeClip(d.filePath("six.mkv"), ClipSpec{6.0, 64, 48, 5, false, true, {"-c:v", "ffv1"}}) &&
              MakeClip(d.filePath("five.mp4"), ClipSpec{5.0, 64, 48, 5, false, true, {"-c:v", "mpeg4"}}) &&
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
    ok = WriteFile(d.filePath("truncated.mp4"), bytes.left(bytes.size() / 2)) &&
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

QString Clip(const QString& name) { return QDir(PreparedDir()).filePath(name); }

bool CopyClip(const QString& name, const QString& to) {
    QDir().mkpath(QFileInfo(to).path());
    QFile::remove(to);
    return QFile::copy(Clip(name), to);
}

}  // namespace itemtest
