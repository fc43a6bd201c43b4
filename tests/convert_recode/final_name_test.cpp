// The final step of a conversion on real files: the work file takes the
// output's name, or the next free numbered one, and never replaces a file.
// File systems without the no-replace rename or without hard links are
// played by calls that fail the way theirs do.

#include "convert/final_name.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>

namespace {

int FailInvalid(const char*, const char*) {
    errno = EINVAL;
    return -1;
}

int FailNotPermitted(const char*, const char*) {
    errno = EPERM;
    return -1;
}

// Each way the step can go: the system's own, a file system without the
// no-replace rename (EINVAL), and one without hard links either (EPERM).
struct Way {
    const char* name;
    kiv::NameCalls calls;
};

std::vector<Way> Ways() {
    const kiv::NameCalls system = kiv::SystemNameCalls();
    kiv::NameCalls noNoReplace = system;
    noNoReplace.renameNoReplace = FailInvalid;
    kiv::NameCalls noLinks = noNoReplace;
    noLinks.link = FailNotPermitted;
    return {{"renameat2", system}, {"link", noNoReplace}, {"placeholder", noLinks}};
}

QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

TEST(FinalName, NumberedNamesFollowTheListsRule) {
    EXPECT_EQ(kiv::NumberedOutputName("/o/clip.mp4", 0), "/o/clip.mp4");
    EXPECT_EQ(kiv::NumberedOutputName("/o/clip.mp4", 1), "/o/clip(1).mp4");
    EXPECT_EQ(kiv::NumberedOutputName("/o.d/my.clip.mkv", 12), "/o.d/my.clip(12).mkv");
}

TEST(FinalName, AFreeNameIsTakenAndATakenOneNeverReplaced) {
    for (const Way& way : Ways()) {
        SCOPED_TRACE(way.name);
        const QTemporaryDir dir;
        const QString work = dir.filePath(".clip.mp4.part"), output = dir.filePath("clip.mp4");

        Write(work, "first");
        ASSERT_TRUE(kiv::MoveWithoutReplacing(QFile::encodeName(work), QFile::encodeName(output),
                                              way.calls));
        EXPECT_EQ(Read(output), "first");
        EXPECT_EQ(Entries(dir.path()), QStringList{"clip.mp4"});

        Write(work, "second");
        errno = 0;
        EXPECT_FALSE(kiv::MoveWithoutReplacing(QFile::encodeName(work), QFile::encodeName(output),
                                               way.calls));
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(Read(output), "first");
        EXPECT_EQ(Read(work), "second");

        // The user's file and clip(1) stay; the output goes to clip(2).
        Write(dir.filePath("clip(1).mp4"), "also the user's");
        const kiv::FinalName final = kiv::MoveToFreeName(work, output, way.calls);
        EXPECT_EQ(final.path, dir.filePath("clip(2).mp4"));
        EXPECT_EQ(Read(final.path), "second");
        EXPECT_EQ(Read(output), "first");
        EXPECT_EQ(Read(dir.filePath("clip(1).mp4")), "also the user's");
        EXPECT_EQ(Entries(dir.path()), (QStringList{"clip(1).mp4", "clip(2).mp4", "clip.mp4"}));
    }
}

// Any other failure ends the search at once, and nothing is left behind:
// not the placeholder of a rename that failed, not a moved work file.
TEST(FinalName, OtherFailuresLeaveTheWorkFileAndNoPlaceholder) {
    for (const Way& way : Ways()) {
        SCOPED_TRACE(way.name);
        kiv::NameCalls calls = way.calls;
        calls.rename = FailNotPermitted;
        const QTemporaryDir dir;
        const QString work = dir.filePath(".clip.mp4.part");
        Write(work, "work");
        const kiv::FinalName missingFolder =
            kiv::MoveToFreeName(work, dir.filePath("gone/clip.mp4"), calls);
        EXPECT_TRUE(missingFolder.path.isEmpty());
        EXPECT_EQ(missingFolder.error, ENOENT);

        const kiv::FinalName final = kiv::MoveToFreeName(work, dir.filePath("clip.mp4"), calls);
        if (QString(way.name) == "placeholder") {
            EXPECT_TRUE(final.path.isEmpty());
            EXPECT_EQ(final.error, EPERM);
            EXPECT_EQ(Entries(dir.path()), QStringList{".clip.mp4.part"});
        } else {
            EXPECT_EQ(final.path, dir.filePath("clip.mp4"));
            EXPECT_EQ(Entries(dir.path()), QStringList{"clip.mp4"});
        }
    }
}

}  // namespace
