#include "base/command_log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(CCommandLog, NameHasNoExtension) {
    EXPECT_EQ(kiv::CommandLogPath("/home/u/.local/share/kiv_video_converter/log"),
              "/home/u/.local/share/kiv_video_converter/log/command_log");
}

TEST(CCommandLog, AppendsAndSharesTheFile) {
    QTemporaryDir dir;
    const QString path = kiv::CommandLogPath(dir.path());
    {
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("from an earlier run\n");
    }
    kiv::CCommandLog log;
    log.WriteLine("before open");  // not opened yet: nothing happens
    log.Open(path);
    EXPECT_TRUE(log.IsOpened());
    log.WriteLine("ffmpeg -i \"视频.mp4\" out.mkv");
    // Another process appending at the same time keeps its line.
    QFile other(path);
    ASSERT_TRUE(other.open(QIODevice::Append));
    other.write("other writer\n");
    other.flush();
    log.WriteLine("second");
    EXPECT_EQ(readAll(path),
              "from an earlier run\nffmpeg -i \"视频.mp4\" out.mkv\nother writer\nsecond\n");

    log.Open(QDir(dir.path()).filePath("elsewhere"));  // opened once only
    EXPECT_EQ(log.path(), path);
}

TEST(CCommandLog, FailedOpenCountsAsOpenedAndWritesNothing) {
    QTemporaryDir dir;
    kiv::CCommandLog log;
    log.Open("");  // an empty path is not tried
    EXPECT_FALSE(log.IsOpened());
    const QString path = QDir(dir.path()).filePath("missing/log/command_log");
    log.Open(path);
    EXPECT_TRUE(log.IsOpened());
    log.WriteLine("lost");
    EXPECT_FALSE(QFile::exists(path));
    QDir().mkpath(QFileInfo(path).path());
    log.Open(path);  // not tried again
    log.WriteLine("still lost");
    EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
