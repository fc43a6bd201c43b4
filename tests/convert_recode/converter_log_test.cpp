// The converter logs: named per run, cut to their tail, pruned to the newest.
#include "convert/converter_log.h"

#include "tests/support/temp_home.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(ConverterLogTest, ANameInTheLogFolder) {
    EXPECT_EQ(kiv::ConverterLogPath("/data/log", "clip_2_mp4"),
              "/data/log/converter_clip_2_mp4.log");
    EXPECT_EQ(kiv::ConverterLogPath("/data/log/", "a/b"), "/data/log/converter_a_b.log");
}

TEST(ConverterLogTest, ALongLogKeepsItsTail) {
    kivtest::TempHome home;
    QByteArray lines;
    for (int i = 0; i < 200; ++i) lines += "frame=" + QByteArray::number(i) + " fps=25\n";
    struct Case {
        const char* name;
        QByteArray text;
        qint64 tail;
        QByteArray expected;
    };
    const QByteArray endOfLines = "frame=198 fps=25\nframe=199 fps=25\n";
    const Case cases[] = {
        {"short enough", "one line\n", 64, "one line\n"},
        {"exactly the tail", "0123456789", 10, "0123456789"},
        {"cut at a whole line", lines, endOfLines.size() + 5, endOfLines},
        {"no line to start at", QByteArray(100, 'a') + "bcdef", 5, "bcdef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QDir(home.path()).filePath("converter_x.log");
        home.writeFile("converter_x.log", c.text);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
        EXPECT_TRUE(kiv::CapLogFile(path, c.tail));
        EXPECT_EQ(ReadAll(path), c.expected);
        EXPECT_EQ(QFileInfo(path).permissions() & 0x0077, 0);  // still private
    }
    EXPECT_FALSE(kiv::CapLogFile(QDir(home.path()).filePath("missing.log")));
    EXPECT_FALSE(QFileInfo::exists(QDir(home.path()).filePath("missing.log")));

    // The default keeps 64 KiB.
    const QString big = QDir(home.path()).filePath("converter_big.log");
    QByteArray many;
    for (int i = 0; i < 5000; ++i) many += "line " + QByteArray::number(i) + " of the output\n";
    home.writeFile("converter_big.log", many);
    EXPECT_TRUE(kiv::CapLogFile(big));
    const QByteArray kept = ReadAll(big);
    EXPECT_LE(kept.size(), kiv::kConverterLogTailBytes);
    EXPECT_GT(kept.size(), kiv::kConverterLogTailBytes - 40);
    EXPECT_TRUE(kept.startsWith("line "));
    EXPECT_TRUE(kept.endsWith("\nline 4999 of the output\n"));
}

TEST(ConverterLogTest, OnlyTheNewestLogsAreKept) {
    kivtest::TempHome home;
    const QDir folder(home.path() + "/log");
    folder.mkpath(".");
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    const int made = kiv::kConverterLogsKept + 5;
    for (int i = 0; i < made; ++i) {
        // Names run against age, so the order can only come from the times.
        const QString name = QString("converter_%1.log").arg(made - i, 3, 10, QChar('0'));
        home.writeFile("log/" + name, "text");
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(base.addSecs(i * 60), QFileDevice::FileModificationTime));
    }
    home.writeFile("log/recode.txt", "not ours");
    home.writeFile("log/converter_notes.txt", "not ours either");

    EXPECT_EQ(kiv::PruneConverterLogs(folder.path()), 5);
    const QStringList left = folder.entryList({"converter_*.log"}, QDir::Files, QDir::Name);
    ASSERT_EQ(left.size(), kiv::kConverterLogsKept);
    // The oldest five were those with the highest numbers.
    EXPECT_EQ(left.first(), "converter_001.log");
    EXPECT_EQ(left.last(),
              QString("converter_%1.log").arg(kiv::kConverterLogsKept, 3, 10, QChar('0')));
    EXPECT_TRUE(folder.exists("recode.txt"));
    EXPECT_TRUE(folder.exists("converter_notes.txt"));
    EXPECT_EQ(kiv::PruneConverterLogs(folder.path()), 0);
}

}  // namespace
