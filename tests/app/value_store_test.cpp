/*
 * Exercises kiv::ValueStore, a per-folder store of named text and dword values kept in one file
 * whose layout the raw-byte cases spell out: a "kiv-values 1" header, one "type Name=value" line
 * per entry and an "end" trailer. Most tests write through one object and read back through it or
 * a fresh one over the same folder, so a pass shows that the bytes on disk carry the value.
 * Damaged and hand-edited files are planted with writeRaw and checked with readAll and
 * corruptCopies. User() and Machine() are steered by kivtest::TempHome and by
 * KIV_MACHINE_CONFIG_DIR, which each such test restores. The last two tests hit the file from
 * several threads and from a process killed mid-write.
 */
#include "base/value_store.h"

#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace {

// Returns an empty array both for an empty file and for one that cannot be opened, so a comparison
// against expected bytes cannot tell those two apart.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes the parent folder first so a store file can be planted before the store has ever written.
// A failed ASSERT here returns only from this helper: the calling test goes on but is marked
// failed.
void writeRaw(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Matches the side copies a store makes of a damaged file, by name pattern in the store's folder;
// the damage test expects exactly one after the first write.
QStringList corruptCopies(const QString& folder) {
    return QDir(folder).entryList({"values.corrupt-*"}, QDir::Files);
}

TEST(ValueStore, TextValuesRoundTrip) {
    QTemporaryDir dir;
    kiv::ValueStore store(dir.path());
    // Covers the empty text, characters a line format could treat specially (equals signs, line
    // breaks, quotes, a bare percent), edge spaces, a 300-character value, raw UTF-8 bytes, and a
    // leading U+FEFF that a reader could mistake for a byte-order mark.
    const QString cases[] = {"",
                             "plain",
                             "带中文的昵称",
                             "a=b=c",
                             "line\nbreak\r\n",
                             "100% \"quoted\"",
                             "  spaces  ",
                             QString(300, 'x'),
                             QString::fromUtf8("emoji \xF0\x9F\x8E\xAC"),
                             QChar(0xFEFF) + QString("a leading U+FEFF is text")};
    for (const QString& value : cases) {
        // Writing the same name again on each pass also checks that a write replaces the earlier
        // value instead of adding a line.
        ASSERT_TRUE(store.WriteText("Name", value));
        // A fresh object over the same folder reads what is on disk.
        kiv::ValueStore again(dir.path());
        // 1024 is well above the longest case, 300 characters, so no case is cut here.
        EXPECT_EQ(again.ReadText("Name", 1024), value);
        EXPECT_TRUE(again.Exists("Name"));
    }
}

TEST(ValueStore, DwordValuesRoundTrip) {
    QTemporaryDir dir;
    kiv::ValueStore store(dir.path());
    // Includes both ends of the unsigned 32-bit range and the signed maximum, so parsing or
    // printing through a signed int would fail at 0xFFFFFFFF.
    for (std::uint32_t value : {0u, 1u, 31u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        ASSERT_TRUE(store.WriteDword("LoginType", value));
        // 12345 is a sentinel: a true return that never assigned the out-parameter would fail the
        // comparison below.
        std::uint32_t read = 12345;
        EXPECT_TRUE(kiv::ValueStore(dir.path()).ReadDword("LoginType", read));
        EXPECT_EQ(read, value);
    }
}

TEST(ValueStore, AbsentValuesGiveDefaultsAndTypesDoNotMix) {
    QTemporaryDir dir;
    kiv::ValueStore store(dir.path());
    // 77 shows that a failed ReadDword leaves its out-parameter as it was instead of zeroing it.
    std::uint32_t value = 77;
    EXPECT_FALSE(store.ReadDword("UpdateDay", value));
    EXPECT_EQ(value, 77u);
    EXPECT_EQ(store.ReadText("Account"), QString());
    EXPECT_FALSE(store.Exists("Account"));

    ASSERT_TRUE(store.WriteText("uid", "0123456789ABCDEF"));
    ASSERT_TRUE(store.WriteDword("UpdateDay", 5));
    // A text entry read as a dword counts as absent and again leaves value at 77; the reverse read
    // below gives an empty text.
    EXPECT_FALSE(store.ReadDword("uid", value));
    EXPECT_EQ(value, 77u);
    EXPECT_EQ(store.ReadText("UpdateDay"), QString());
}

TEST(ValueStore, NamesAreCaseInsensitiveAndReadsAreCut) {
    QTemporaryDir dir;
    kiv::ValueStore store(dir.path());
    ASSERT_TRUE(store.WriteText("NickName", "first"));
    ASSERT_TRUE(store.WriteText("NICKNAME", "second"));
    // The second write, under a differently cased name, replaced the first instead of adding an
    // entry.
    EXPECT_EQ(store.ReadText("nickname"), "second");
    // A limit of 3 keeps the first three characters: "second" becomes "sec".
    EXPECT_EQ(store.ReadText("NickName", 3), "sec");
    EXPECT_TRUE(store.DeleteValue("nickName"));
    EXPECT_FALSE(store.Exists("NickName"));
    // Deleting a name that is already gone returns false, so callers can tell a real removal from
    // a no-op.
    EXPECT_FALSE(store.DeleteValue("NickName"));
    // A name may start with U+FEFF too: it is a character like any other.
    const QString marked = QChar(0xFEFF) + QString("Marked");
    ASSERT_TRUE(store.WriteText(marked, "v"));
    EXPECT_EQ(store.ReadText(marked), "v");
    // Case folding leaves the leading U+FEFF in place, so "Marked" is a different name.
    EXPECT_FALSE(store.Exists("Marked"));
}

TEST(ValueStore, ANameTheFileHoldsTwiceCountsOnce) {
    // Only an edit by hand makes such a file; the first copy is the value.
    QTemporaryDir dir;
    kiv::ValueStore store(dir.path());
    // Three lines fold to one name, one of them a dword; the file still counts as valid and the
    // first line wins, so "nick" reads "first".
    writeRaw(store.filePath(),
             "kiv-values 1\ntext Nick=first\ntext NICK=second\ndword nick=3\nend\n");
    EXPECT_FALSE(store.IsCorrupt());
    EXPECT_EQ(store.ReadText("nick"), "first");
    // The delete must drop every line under the name; otherwise "second" or the dword would show
    // through afterwards.
    ASSERT_TRUE(store.DeleteValue("Nick"));
    EXPECT_FALSE(store.Exists("nick"));  // no older copy comes back
    EXPECT_EQ(store.ReadText("nick"), QString());
    ASSERT_TRUE(store.WriteText("NICK", "again"));
    // The rewrite keeps the case the writer used and leaves one entry between header and trailer.
    EXPECT_EQ(readAll(store.filePath()), "kiv-values 1\ntext NICK=again\nend\n");
}

TEST(ValueStore, OtherValuesSurviveWritesAndDeletes) {
    QTemporaryDir dir;
    kiv::ValueStore store(dir.path());
    ASSERT_TRUE(store.WriteText("Account", "13800000000"));
    ASSERT_TRUE(store.WriteDword("LoginType", 1));
    ASSERT_TRUE(store.WriteText("HeadImage", "/tmp/h.png"));
    // Deleting the first of three entries checks that a rewrite carries the others over, in both
    // types.
    ASSERT_TRUE(store.DeleteValue("Account"));
    std::uint32_t type = 0;
    EXPECT_TRUE(store.ReadDword("LoginType", type));
    EXPECT_EQ(type, 1u);
    EXPECT_EQ(store.ReadText("HeadImage"), "/tmp/h.png");
    EXPECT_FALSE(store.Exists("Account"));
}

TEST(ValueStore, DamagedFileReadsAsEmptyAndIsKeptAside) {
    QTemporaryDir seed;
    kiv::ValueStore good(seed.path());
    ASSERT_TRUE(good.WriteText("Account", "alice"));
    ASSERT_TRUE(good.WriteDword("LoginType", 2));
    // The store's own output is the base for the truncation cases, so each cut lands at a known
    // place in real output.
    const QByteArray valid = readAll(good.filePath());
    ASSERT_FALSE(valid.isEmpty());

    // Each case voids the whole file: the last one shows that a single bad line after good ones
    // discards the good entries too. A missing "end" also counts as damage.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"binary", QByteArray("\x00\xFF\xFE\x01garbage\x00\x7F", 14)},
        {"cut inside the header", valid.left(5)},
        {"cut inside an entry", valid.left(valid.indexOf("alice") + 2)},
        {"cut before the trailer", valid.left(valid.lastIndexOf("end"))},
        {"cut inside the trailer", valid.left(valid.size() - 2)},
        {"another version's header", QByteArray("kiv-values 2\ntext Account=alice\nend\n")},
        {"a line before the header", QByteArray("note\nkiv-values 1\ntext Account=x\nend\n")},
        {"dword out of range", QByteArray("kiv-values 1\ndword LoginType=4294967296\nend\n")},
        {"dword not a number", QByteArray("kiv-values 1\ndword LoginType=2a\nend\n")},
        {"text without a value", QByteArray("kiv-values 1\ntext Account\nend\n")},
        {"invalid UTF-8", QByteArray("kiv-values 1\ntext Account=%FF%FE\nend\n")},
        {"a bad entry after good ones",
         QByteArray("kiv-values 1\ntext Account=alice\ndword LoginType=2\ndword x=\nend\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        kiv::ValueStore store(dir.path());
        writeRaw(store.filePath(), c.bytes);
        EXPECT_TRUE(store.IsCorrupt());
        EXPECT_EQ(store.ReadText("Account"), QString());
        std::uint32_t type = 9;
        EXPECT_FALSE(store.ReadDword("LoginType", type));
        // Reads report the damage and return nothing, but leave the bytes alone so nothing is lost
        // before a write.
        EXPECT_EQ(readAll(store.filePath()), c.bytes) << "a read must not touch the file";

        // The first write after damage starts from an empty set, sets the damaged bytes aside in
        // one values.corrupt-* copy and writes a fresh file, after which IsCorrupt is false.
        ASSERT_TRUE(store.WriteText("NickName", "bob"));
        EXPECT_EQ(store.ReadText("NickName"), "bob");
        EXPECT_FALSE(store.IsCorrupt());
        const QStringList aside = corruptCopies(dir.path());
        ASSERT_EQ(aside.size(), 1);
        // The side copy matches the damaged bytes exactly, the empty case included.
        EXPECT_EQ(readAll(QDir(dir.path()).filePath(aside.first())), c.bytes);
    }
}

// What hands and scripts add to a good file costs no value, and a write keeps
// the lines it does not know.
TEST(ValueStore, StrayLinesAreReadPastAndUnknownOnesKept) {
    const QByteArray good = "kiv-values 1\ntext Account=alice\ndword LoginType=2\nend\n";
    QByteArray crlf = good;
    // replace works in place on crlf; good, which shared its data, stays LF-only.
    crlf.replace("\n", "\r\n");
    // Blank and whitespace-only lines, CR LF ends, a trailer without a newline and lines after
    // "end" are all tolerated. Lines of unknown form are carried through rewrites as written,
    // while a known-type line after the trailer is read as a value.
    const struct {
        const char* what;
        QByteArray bytes;
        QByteArray kept;  // an unknown line the rewrite must keep
    } cases[] = {
        {"blank line after the trailer", good + "\n", {}},
        {"blank lines between and before", "\n" + QByteArray(good).replace("\n", "\n \t\n"), {}},
        {"CR LF line ends", crlf, {}},
        {"CR LF with a blank line after the trailer", crlf + "\r\n", {}},
        {"trailer without a newline", good.left(good.size() - 1), {}},
        {"a note appended with echo", good + "remember to log in\n", "remember to log in"},
        {"an unknown type among the values",
         "kiv-values 1\ntext Account=alice\nblob Photo=abc\ndword LoginType=2\nend\n",
         "blob Photo=abc"},
        {"a value appended with echo", good + "text Extra=yes\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        kiv::ValueStore store(dir.path());
        writeRaw(store.filePath(), c.bytes);
        EXPECT_FALSE(store.IsCorrupt());
        EXPECT_EQ(store.ReadText("Account"), "alice");
        std::uint32_t type = 0;
        EXPECT_TRUE(store.ReadDword("LoginType", type));
        EXPECT_EQ(type, 2u);

        ASSERT_TRUE(store.WriteText("NickName", "bob"));
        EXPECT_TRUE(corruptCopies(dir.path()).isEmpty());
        EXPECT_EQ(store.ReadText("Account"), "alice");
        EXPECT_EQ(store.ReadText("NickName"), "bob");
        const QByteArray after = readAll(store.filePath());
        // A rewrite normalises the file: LF only, no blank lines, trailer last.
        EXPECT_FALSE(after.contains('\r'));
        EXPECT_FALSE(after.contains("\n\n"));
        EXPECT_TRUE(after.endsWith("\nend\n"));
        if (!c.kept.isEmpty()) {
            EXPECT_TRUE(after.contains("\n" + c.kept + "\n")) << after.constData();
            // An unknown line is never taken for a value, nor lost by a delete.
            EXPECT_FALSE(store.Exists(QString::fromUtf8(c.kept)));
            // The delete shows the kept line survives a removal as well as an insert.
            ASSERT_TRUE(store.DeleteValue("NickName"));
            EXPECT_TRUE(readAll(store.filePath()).contains("\n" + c.kept + "\n"));
        }
    }
    // A value appended after the trailer counts, and moves before it on rewrite.
    QTemporaryDir dir;
    kiv::ValueStore store(dir.path());
    writeRaw(store.filePath(), good + "text Extra=yes\n");
    EXPECT_EQ(store.ReadText("Extra"), "yes");
    ASSERT_TRUE(store.WriteDword("LoginType", 3));
    // LoginType changes in place and Extra moves before "end" behind the existing entries, so a
    // rewrite keeps entry order.
    EXPECT_EQ(readAll(store.filePath()),
              "kiv-values 1\ntext Account=alice\ndword LoginType=3\ntext Extra=yes\nend\n");
}

// A leftover values.tmp, whatever it is, never lends its mode or its target
// to the new file.
TEST(ValueStore, TheTemporaryFileIsAlwaysFreshAndPrivate) {
    const QByteArray bystander = "someone else's file\n";
    enum class Leftover { Plain, HardLink, SymLink };
    const struct {
        const char* what;
        Leftover kind;
    } cases[] = {
        {"a world-writable leftover", Leftover::Plain},
        {"a hard link to another file", Leftover::HardLink},
        {"a symbolic link to another file", Leftover::SymLink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        kiv::ValueStore store(dir.path());
        // The store file exists before the leftover is planted, so each case covers replacing an
        // existing file.
        ASSERT_TRUE(store.WriteText("Account", "alice"));
        // The encoded path is needed for the POSIX calls below.
        const QByteArray tmp = QFile::encodeName(store.filePath() + ".tmp");
        const QString other = QDir(dir.path()).filePath("other");
        writeRaw(other, bystander);
        switch (c.kind) {
            case Leftover::Plain:
                ASSERT_TRUE(QFile::copy(other, QFile::decodeName(tmp)));
                break;
            case Leftover::HardLink:
                ASSERT_EQ(::link(QFile::encodeName(other).constData(), tmp.constData()), 0);
                break;
            case Leftover::SymLink:
                ASSERT_EQ(::symlink("other", tmp.constData()), 0);
                break;
        }
        ASSERT_EQ(::chmod(tmp.constData(), 0666), 0);

        ASSERT_TRUE(store.WriteText("NickName", "bob"));
        struct stat st {};
        // lstat rather than stat, so a store file that had become a link would show as a link
        // instead of as its target.
        ASSERT_EQ(::lstat(QFile::encodeName(store.filePath()).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // Mode 0600 and a single link show the file was made anew, not the leftover's inode or
        // permissions reused; the unchanged other shows nothing was written through a link.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(readAll(other), bystander);
        // No temporary file remains after a successful write.
        EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(tmp)));
        EXPECT_EQ(store.ReadText("Account"), "alice");
        EXPECT_EQ(store.ReadText("NickName"), "bob");
    }
}

TEST(ValueStore, UnwritableFolderFailsQuietly) {
    QTemporaryDir dir;
    // A file where the folder should be: no one, not even root, can create it.
    writeRaw(QDir(dir.path()).filePath("blocker"), "x");
    // The store folder lies under a regular file, so creating it fails with ENOTDIR; every write
    // and delete returns false and the read stays empty.
    kiv::ValueStore store(QDir(dir.path()).filePath("blocker/store"));
    EXPECT_FALSE(store.WriteText("Account", "x"));
    EXPECT_FALSE(store.WriteDword("LoginType", 1));
    EXPECT_FALSE(store.DeleteValue("Account"));
    EXPECT_EQ(store.ReadText("Account"), QString());
}

TEST(ValueStore, UserStoreFollowsTheConfigHome) {
    kivtest::TempHome home;
    ASSERT_TRUE(kiv::ValueStore::User().WriteText("Version", "1.2.3"));
    EXPECT_EQ(kiv::ValueStore::User().filePath(),
              home.configHome() + "/kiv_video_converter/values");
    EXPECT_TRUE(QFile::exists(home.configHome() + "/kiv_video_converter/values"));
    // InstalledVersion gives the Version text of the user store when one is set.
    EXPECT_EQ(kiv::InstalledVersion(), "1.2.3");
    kivtest::TempHome other;
    EXPECT_EQ(kiv::ValueStore::User().ReadText("Version"), QString());
    // Nothing installed it: the build's own version stands in.
    EXPECT_EQ(kiv::InstalledVersion(), KIV_VERSION);
    // KIV_VERSION, set by the build, must itself be non-empty.
    EXPECT_FALSE(kiv::InstalledVersion().isEmpty());
}

TEST(ValueStore, MachineStoreIsReadOnly) {
    QTemporaryDir dir;
    // A plain store over the same folder stands for the package, since Machine() refuses writes.
    kiv::ValueStore packager(dir.path());
    ASSERT_TRUE(packager.WriteText("InstallerName", "setup_1234.exe"));
    const QByteArray old = qgetenv("KIV_MACHINE_CONFIG_DIR");
    qputenv("KIV_MACHINE_CONFIG_DIR", dir.path().toUtf8());
    EXPECT_EQ(kiv::ValueStore::Machine().ReadText("InstallerName"), "setup_1234.exe");
    // Both the write and the delete fail, and the value reads the same afterwards.
    EXPECT_FALSE(kiv::ValueStore::Machine().WriteText("InstallerName", "other.exe"));
    EXPECT_FALSE(kiv::ValueStore::Machine().DeleteValue("InstallerName"));
    EXPECT_EQ(kiv::ValueStore::Machine().ReadText("InstallerName"), "setup_1234.exe");
    qputenv("KIV_MACHINE_CONFIG_DIR", old);
}

// The package writes the flag machine-wide; each user takes it over once per
// install, and a later install (a new time) asks again.
TEST(ValueStore, MachineInstallMessageIsAdoptedOncePerInstall) {
    kivtest::TempHome home;
    QTemporaryDir machine;
    kiv::ValueStore package(machine.path());
    const QByteArray old = qgetenv("KIV_MACHINE_CONFIG_DIR");
    qputenv("KIV_MACHINE_CONFIG_DIR", machine.path().toUtf8());
    kiv::ValueStore& user = kiv::ValueStore::User();
    const QString flag = "SendInstallMessage";

    EXPECT_FALSE(kiv::AdoptMachineInstallMessage());  // nothing installed machine-wide
    EXPECT_FALSE(user.Exists(flag));

    // The machine dword changes per install, 1700000600 later, so the user side must remember
    // which value it took, not just whether it took one.
    ASSERT_TRUE(package.WriteDword(flag, 1700000000));
    EXPECT_TRUE(kiv::AdoptMachineInstallMessage());
    EXPECT_TRUE(user.Exists(flag));
    // The report went out: the same install does not ask again.
    ASSERT_TRUE(user.DeleteValue(flag));
    EXPECT_FALSE(kiv::AdoptMachineInstallMessage());
    EXPECT_FALSE(user.Exists(flag));

    ASSERT_TRUE(package.WriteDword(flag, 1700000600));  // installed again
    EXPECT_TRUE(kiv::AdoptMachineInstallMessage());
    EXPECT_TRUE(user.Exists(flag));

    // Another user has not reported this install yet.
    {
        kivtest::TempHome other;
        qputenv("KIV_MACHINE_CONFIG_DIR", machine.path().toUtf8());
        // A home with no record of this install adopts it, so that record is kept per user store.
        EXPECT_TRUE(kiv::AdoptMachineInstallMessage());
        EXPECT_TRUE(kiv::ValueStore::User().Exists(flag));
    }
    qputenv("KIV_MACHINE_CONFIG_DIR", old);
}

TEST(ValueStore, ConcurrentWritersLoseNothing) {
    QTemporaryDir dir;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            kiv::ValueStore store(dir.path());
            for (std::uint32_t i = 1; i <= 25; ++i) store.WriteDword(QString("T%1").arg(t), i);
        });
    for (auto& th : threads) th.join();
    kiv::ValueStore store(dir.path());
    for (int t = 0; t < 4; ++t) {
        std::uint32_t v = 0;
        EXPECT_TRUE(store.ReadDword(QString("T%1").arg(t), v));
        // 25 is the last value each thread wrote.
        EXPECT_EQ(v, 25u);
    }
}

// A writer process killed at random moments never leaves a damaged file.
TEST(ValueStore, KilledWriterLeavesEarlierValuesReadable) {
    QTemporaryDir dir;
    kiv::ValueStore store(dir.path());
    ASSERT_TRUE(store.WriteText("Seed", "kept"));
    auto* rng = QRandomGenerator::global();
    for (int round = 0; round < 12; ++round) {
        QProcess writer;
        // KIV_VALUE_STORE_WRITER is the writer program's path, defined by the build; it writes a
        // 100000-character Big and then Counter, in a loop, until killed.
        writer.start(KIV_VALUE_STORE_WRITER, {dir.path()});
        ASSERT_TRUE(writer.waitForStarted());
        // 20 to 79 ms, so kills land at varying points of a write.
        QThread::msleep(20 + rng->bounded(60));
        writer.kill();
        writer.waitForFinished();
        // Every kill must leave either the old file or the new one, never a damaged one.
        ASSERT_FALSE(store.IsCorrupt()) << "round " << round;
        EXPECT_EQ(store.ReadText("Seed"), "kept");
        std::uint32_t counter = 0;
        // Counter is written after Big in each loop, so once Counter exists a complete Big exists
        // too; before the first Counter the check is skipped.
        if (store.ReadDword("Counter", counter)) {
            const QString big = store.ReadText("Big", 1 << 20);
            // Each write of Big repeats one digit; a mixed text would be a torn write.
            ASSERT_FALSE(big.isEmpty());
            EXPECT_EQ(big, QString(big.size(), big.front()));
        }
    }
}

}  // namespace
