// The stored form of a language file: scrambling, entry walking, bad files.

#include "base/language_file.h"

#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <set>

namespace {

using kiv::LanguageSection;

// Each unit is written low byte first, so 'A' gives 0x41 0x00 and '|' gives two zero bytes.
QByteArray Utf16Stream(const QString& text) {
    // text uses '|' for the NUL that ends each entry.
    QByteArray out;
    for (QChar c : text) {
        const char16_t u = c == u'|' ? 0 : c.unicode();
        out.append(static_cast<char>(u & 0xFF));
        out.append(static_cast<char>(u >> 8));
    }
    return out;
}

QByteArray Stored(const QString& text) {
    QByteArray bytes = Utf16Stream(text);
    kiv::ScrambleStream(bytes.data(), bytes.size());
    return bytes;
}

struct ScrambleCase {
    int length;
    std::set<int> changed;  // byte offsets that the scrambling touches
};

// XOR masks by offset (0x3B where offset % 4 == 0, otherwise 0x5A). The cases show that only
// offsets 0 and 1 of a four-byte group change, and only when a byte follows the group: length 4 is
// untouched, 5 changes 0 and 1, 9 changes 0, 1, 4 and 5. Since XOR undoes itself, scrambling twice
// restores the bytes.
TEST(LanguageFile, ScrambleTouchesOnlyWordsWithBytesAfterThem) {
    const ScrambleCase cases[] = {
        {3, {}}, {4, {}}, {5, {0, 1}}, {8, {0, 1}}, {9, {0, 1, 4, 5}},
    };
    for (const ScrambleCase& c : cases) {
        QByteArray bytes(c.length, '\0');
        for (int i = 0; i < c.length; ++i) bytes[i] = static_cast<char>(0x10 + i);
        const QByteArray original = bytes;
        kiv::ScrambleStream(bytes.data(), bytes.size());
        for (int i = 0; i < c.length; ++i) {
            const bool expectChange = c.changed.count(i) > 0;
            const int mask = i % 4 == 0 ? 0x3B : 0x5A;
            const char expected =
                expectChange ? static_cast<char>(original[i] ^ mask) : original[i];
            EXPECT_EQ(bytes[i], expected) << "length " << c.length << " offset " << i;
        }
        kiv::ScrambleStream(bytes.data(), bytes.size());
        EXPECT_EQ(bytes, original) << "scrambling twice must restore length " << c.length;
    }
}

TEST(LanguageFile, EncodedStreamIsScrambledUtf16WithEndMark) {
    // Each entry is stored as key=value with a closing NUL, and an empty entry follows as the end
    // mark.
    const QByteArray stored = kiv::EncodeLanguageStream({{"ab", "c"}});
    // "ab=c" NUL NUL: 6 units, 12 bytes.
    ASSERT_EQ(stored.size(), 12);
    EXPECT_EQ(stored, Stored("ab=c||"));
    // 'a' sits at offset 0 and takes mask 0x3B. Its zero high byte at offset 1 becomes 0x5A, the
    // second mask itself.
    EXPECT_EQ(static_cast<uchar>(stored[0]), 'a' ^ 0x3B);
    EXPECT_EQ(static_cast<uchar>(stored[1]), 0x5A);
}

TEST(LanguageFile, EntryWalkRules) {
    const QByteArray stream =
        Stored("NoEquals|Key=first|key=lower|Key=second|Empty=|A=b=c|" + QString("|Late=x||"));
    struct Case {
        const char* key;
        bool found;
        const char* value;
    } cases[] = {
        {"Key", true, "first"},  // the first of two entries wins
        {"KEY", false, ""},      // keys differ by case
        {"key", true, "lower"},  {"Empty", true, ""},
        {"A", true, "b=c"},       // the key ends at the first '='
        {"NoEquals", false, ""},  // an entry without '=' is skipped
        {"Late", false, ""},      // after the empty entry nothing counts
        {"", false, ""},
    };
    for (const Case& c : cases) {
        QString value = "untouched";
        // value starts as "untouched" and is compared only when the key is found.
        EXPECT_EQ(kiv::FindInLanguageStream(stream, c.key, &value), c.found) << c.key;
        if (c.found) {
            EXPECT_EQ(value, QString::fromUtf8(c.value)) << c.key;
        }
    }
}

TEST(LanguageFile, StreamWithoutEndMarkStillEnds) {
    // Odd length and no terminating NUL: the reader supplies its own end.
    QByteArray stream = Utf16Stream("Key=value");
    // Nine UTF-16 units are 18 bytes, and the extra byte makes 19. The reader must stop at the odd
    // end even without a NUL.
    stream.append('\x01');
    kiv::ScrambleStream(stream.data(), stream.size());
    QString value;
    ASSERT_TRUE(kiv::FindInLanguageStream(stream, "Key", &value));
    EXPECT_EQ(value, "value");
}

// Feedback exists in both sections, and each lookup must return its own section's value. Section
// names match case-sensitively, and a key from another section is not found.
TEST(LanguageFile, WrittenFileReadsBackPerSection) {
    kivtest::TempHome home;
    const QString path = QDir(home.path()).filePath("t.dat");
    QString error;
    ASSERT_TRUE(kiv::WriteLanguageFile(path,
                                       {{"Text", {{"Feedback", "意见反馈"}, {"Fmt", "%d秒"}}},
                                        {"Message", {{"Title", "提示"}, {"Feedback", "other"}}}},
                                       &error))
        << error.toStdString();
    QString value;
    ASSERT_TRUE(kiv::LookupInLanguageFile(path, "Text", "Feedback", &value));
    EXPECT_EQ(value, "意见反馈");
    ASSERT_TRUE(kiv::LookupInLanguageFile(path, "Message", "Feedback", &value));
    EXPECT_EQ(value, "other");
    EXPECT_FALSE(kiv::LookupInLanguageFile(path, "Message", "Fmt", &value));
    EXPECT_FALSE(kiv::LookupInLanguageFile(path, "Other", "Feedback", &value));
    EXPECT_FALSE(kiv::LookupInLanguageFile(path, "text", "Feedback", &value));
}

TEST(LanguageFile, BadFilesGiveNothingAndNeverCrash) {
    kivtest::TempHome home;
    QDir dir(home.path());
    const QString good = dir.filePath("good.dat");
    QString error;
    LanguageSection many;
    // The 400 entries place Key399 far into the stream, so damage anywhere in the file can reach
    // it.
    for (int i = 0; i < 400; ++i) many.push_back({QString("Key%1").arg(i), "一些文字"});
    ASSERT_TRUE(kiv::WriteLanguageFile(good, {{"Text", many}}, &error)) << error.toStdString();
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    QString value;
    // The undamaged bytes must work before their damaged copies mean anything.
    ASSERT_TRUE(kiv::LookupInLanguageBytes(bytes, "Text", "Key399", &value));

    QByteArray flipped = bytes;
    // Every seventh byte is inverted, starting with the first.
    for (qsizetype i = 0; i < flipped.size(); i += 7) flipped[i] = static_cast<char>(~flipped[i]);
    QByteArray headerOnly = bytes.left(512);
    QByteArray badSector = bytes;
    // Point the first directory sector far outside the file.
    badSector[0x30] = '\x7f';
    badSector[0x33] = '\x7f';
    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("Key=value")},
        {"header only", headerOnly},
        {"truncated", bytes.left(bytes.size() / 2)},
        {"one byte short", bytes.left(bytes.size() - 1)},
        {"flipped bytes", flipped},
        {"bad directory sector", badSector},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString("bad_%1.dat").arg(c.name).replace(' ', '_'));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.data);
        out.close();
        value = "untouched";
        // Some damage leaves the sought entry readable; what counts is a clean answer.
        const bool found = kiv::LookupInLanguageFile(path, "Text", "Key399", &value);
        if (found) {
            EXPECT_EQ(value, "一些文字") << c.name;
        }
        // The result is ignored: the in-memory path only has to cope with the same bytes without
        // crashing.
        kiv::LookupInLanguageBytes(c.data, "Text", "Key0", &value);
    }
    EXPECT_FALSE(kiv::LookupInLanguageFile(dir.filePath("missing.dat"), "Text", "Key0", &value));
    // A directory path must be refused like a missing file.
    EXPECT_FALSE(kiv::LookupInLanguageFile(dir.path(), "Text", "Key0", &value));
    EXPECT_FALSE(kiv::LookupInLanguageBytes(QByteArray(), "Text", "Key0", &value));
}

TEST(LanguageFile, StreamsOfTheReadLimitOrMoreAreIgnored) {
    kivtest::TempHome home;
    const QString path = QDir(home.path()).filePath("big.dat");
    // streamOf pads with 'x' until one more unit would reach size, then adds a NUL and resizes.
    // For an even size the NUL ends exactly at size. For an odd size the last byte is cut off,
    // leaving one zero byte.
    auto streamOf = [](qsizetype size) {
        QString text = "Key=value|";
        while ((text.size() + 1) * 2 < size) text += 'x';
        text += '|';
        QByteArray bytes = Utf16Stream(text);
        bytes.resize(size, '\0');
        kiv::ScrambleStream(bytes.data(), bytes.size());
        return bytes;
    };
    const struct {
        qsizetype size;
        bool found;
    } cases[] = {{0x20000 - 2, true},
                 {0x20000 - 1, true},
                 {0x20000, false},
                 {0x20000 + 1, false},
                 {0x30000, false}};
    for (const auto& c : cases) {
        QString error;
        // WriteCompoundFile stores the raw stream bytes, which passes streams over the limit that
        // WriteLanguageFile would refuse.
        ASSERT_TRUE(kiv::WriteCompoundFile(path, {{"Text", streamOf(c.size)}}, &error))
            << error.toStdString();
        QString value;
        EXPECT_EQ(kiv::LookupInLanguageFile(path, "Text", "Key", &value), c.found) << c.size;
        if (c.found) {
            EXPECT_EQ(value, "value");
        }
    }
}

TEST(LanguageFile, WriterRefusesStreamsTheReaderWouldIgnore) {
    kivtest::TempHome home;
    const QString path = QDir(home.path()).filePath("huge.dat");
    LanguageSection huge;
    // Each entry is at least 254 units (key, '=', 250 characters, NUL), so 300 entries are at
    // least 152400 bytes, past the 0x20000 limit.
    for (int i = 0; i < 300; ++i) huge.push_back({QString("K%1").arg(i), QString(250, u'字')});
    QString error;
    // The writer must fail, name the offending section in the error, and leave no file behind.
    EXPECT_FALSE(kiv::WriteLanguageFile(path, {{"Text", huge}}, &error));
    EXPECT_TRUE(error.contains("Text"));
    EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
