#include "convert/progress_reader.h"

#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

void Append(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
    f.write(bytes);
}

QByteArray Block(long long micros, bool end = false) {
    return "frame=1\nfps=0.00\nbitrate=N/A\ntotal_size=48\nout_time_us=" +
           QByteArray::number(micros) + "\nout_time_ms=" + QByteArray::number(micros) +
           "\nout_time=00:00:00.000000\nspeed=1x\nprogress=" + (end ? "end" : "continue") + "\n";
}

TEST(ProgressReader, ReadsCases) {
    struct Case {
        const char* name;
        QByteArray content;
        int total;
        int expected;
    };
    const Case cases[] = {
        {"missing file", QByteArray(), 200, 0},
        {"half way", Block(1000000), 200, 50},
        {"largest value counts", Block(1500000) + Block(500000), 200, 75},
        {"end marker wins", Block(100000, true), 200, 100},
        {"leading blanks like atoi", "out_time_ms=   900000\n", 100, 90},
        {"digits up to the first other", "out_time_ms=1000000abc\n", 200, 50},
        {"not at the start of the line", " out_time_ms=1000000\n", 200, 0},
        {"N/A reads as zero", "out_time_ms=N/A\n", 200, 0},
        {"past the 32-bit limit", "out_time_ms=3000000000\n", 600000, 50},
        {"ten hours", "out_time_ms=36000000000\n", 3600000, 100},
        {"over the duration", "out_time_ms=2100000\n", 200, 105},
        {"unfinished last line ignored", "out_time_ms=1000000\nout_time_ms=19", 200, 50},
        {"no duration", Block(1000000), 0, 0},
    };
    kivtest::TempHome home;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QDir(home.path()).filePath("p_2_mp4");
        QFile::remove(path);
        if (!c.content.isNull()) Append(path, c.content);
        kiv::ProgressReader reader;
        EXPECT_EQ(reader.ReadProgressFile(c.total, path), c.expected);
    }
}

TEST(ProgressReader, ReadsOnlyWhatWasWrittenSinceTheLastPoll) {
    kivtest::TempHome home;
    const QString path = QDir(home.path()).filePath("long_2_mkv");
    QByteArray history;
    for (int i = 0; i < 2000; ++i) history += Block(i * 500000LL);
    Append(path, history);
    kiv::ProgressReader reader;
    const int total = 2000 * 50;  // centiseconds
    reader.ReadProgressFile(total, path);
    EXPECT_EQ(reader.lastReadBytes(), history.size());

    const QByteArray next = Block(2000 * 500000LL);
    Append(path, next);
    EXPECT_EQ(reader.ReadProgressFile(total, path), 100);
    EXPECT_EQ(reader.lastReadBytes(), next.size());
    EXPECT_EQ(reader.ReadProgressFile(total, path), 100);
    EXPECT_EQ(reader.lastReadBytes(), 0);

    // A line split across two polls is read whole.
    Append(path, "out_time_ms=10100");
    reader.ReadProgressFile(total, path);
    Append(path, "00000\n");
    EXPECT_EQ(reader.ReadProgressFile(total, path), 101);
    EXPECT_EQ(reader.positionCentiseconds(), 101000);
}

TEST(ProgressReader, StartsAgainWhenTheConverterTruncates) {
    kivtest::TempHome home;
    const QString path = QDir(home.path()).filePath("again_2_avi");
    Append(path, Block(1800000) + Block(1900000, true));
    kiv::ProgressReader reader;
    EXPECT_EQ(reader.ReadProgressFile(200, path), 100);
    QFile::resize(path, 0);
    Append(path, Block(400000));
    EXPECT_EQ(reader.ReadProgressFile(200, path), 20);
    EXPECT_FALSE(reader.endSeen());
}

TEST(ProgressNumber, ParsesLikeAtoiIn64Bits) {
    struct Case {
        const char* text;
        long long expected;
    };
    const Case cases[] = {
        {"42", 42},
        {"  -7x", -7},
        {"+5", 5},
        {"", 0},
        {"abc", 0},
        {"2147483648", 2147483648LL},
        {"99999999999999999999", 9223372036854775807LL},
        {"-99999999999999999999", -9223372036854775807LL - 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kiv::ParseProgressNumber(c.text, strlen(c.text)), c.expected) << c.text;
}

}  // namespace
