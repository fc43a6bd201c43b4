// Adding, refusing, naming, removing and clearing videos in the list.

#include "base/text_table.h"
#include "convert/file_name_bytes.h"
#include "item_clips.h"
#include "list_fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

using itemtest::Clip;
using itemtest::CopyClip;
using itemtest::ListTest;

TEST(VideoBaseName, TakesTheTextBetweenLastSlashAndLastDot) {
    const std::pair<const char*, const char*> cases[] = {
        {"/a/clip.mp4", "clip"},
        {"/a/clip.part.mkv", "clip.part"},
        {"/a/movie", ""},
        {"/a.dir/movie", ""},
        {"/a/.hidden", ""},
        {"clip.avi", "clip"},
        {"/a/中文 名.mp4", "中文 名"},
        {"/a/-x.mp4", "-x"},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(kiv::VideoBaseName(path), QString(name)) << path;
}

TEST_F(ListTest, AddsAVideoOnTopAndFillsTheItem) {
    const kiv::AddResult first = list->AddVideo(Clip("clip.mp4"));
    ASSERT_EQ(first.code, kiv::kAddAccepted);
    EXPECT_TRUE(first.messageKey.isEmpty());
    const kiv::AddResult second = list->AddVideo(Clip("six.mkv"));
    ASSERT_EQ(second.code, kiv::kAddAccepted);

    ASSERT_EQ(list->items().size(), 2u);
    EXPECT_EQ(list->items()[0].get(), first.item);  // oldest first in the list...
    ASSERT_EQ(view.screen.size(), 2u);
    EXPECT_EQ(view.screen.front(), second.item->listElement.data());  // ...newest on top
    EXPECT_EQ(first.item->oldName, "clip");
    EXPECT_EQ(first.item->newName, "clip");
    EXPECT_EQ(first.item->sourcePath, Clip("clip.mp4").toStdString());
    EXPECT_TRUE(first.item->coverThread != nullptr);
    EXPECT_TRUE(first.item->coverPath.startsWith(coverFolder() + "/clip"));
    EXPECT_TRUE(view.messages.empty());
}

// A run without a window lists videos with the same rules but makes no covers.
TEST_F(ListTest, MakesNoCoverWithoutACoverProgram) {
    list = std::make_unique<kiv::VideoList>(&view, kiv::CoverOptions{QString(), coverFolder()});
    const int before = kiv::RunningCoverWorkers();
    const kiv::AddResult added = list->AddVideo(Clip("clip.mp4"));
    ASSERT_EQ(added.code, kiv::kAddAccepted);
    EXPECT_EQ(added.item->coverThread, nullptr);
    EXPECT_TRUE(added.item->coverPath.isEmpty());
    EXPECT_EQ(kiv::RunningCoverWorkers(), before);
    EXPECT_FALSE(QFileInfo::exists(coverFolder()));
    EXPECT_EQ(list->AddVideo(Clip("clip.mp4")).messageKey, "VideoExist");
}

// Each refusal says what happened to the file, in the window's message and
// by its code.
TEST_F(ListTest, RefusesUnreadableFilesWithTheirBaseNameAndWhatHappened) {
    // Readable by nobody but root, who reads it anyway.
    const QString locked = Path("locked.mp4");
    ASSERT_TRUE(QFile::copy(Clip("truncated.mp4"), locked));
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
    const bool root = ::geteuid() == 0;
    const struct {
        QString path;
        kiv::SourceRefusal refusal;
        const char* key;
        const char* code;
    } cases[] = {
        {Clip("notes.txt"), kiv::SourceRefusal::NotMedia, "SourceNotMedia", "not_media"},
        {Clip("empty.mp4"), kiv::SourceRefusal::NotMedia, "SourceNotMedia", "not_media"},
        {Clip("playlist.mp4"), kiv::SourceRefusal::NotMedia, "SourceNotMedia", "not_media"},
        {Clip("truncated.mp4"), kiv::SourceRefusal::Damaged, "SourceDamaged", "damaged"},
        {Clip("folder.mp4"), kiv::SourceRefusal::IsFolder, "SourceIsFolder", "is_folder"},
        {Path("missing.mp4"), kiv::SourceRefusal::Missing, "SourceMissing", "missing"},
        {locked, root ? kiv::SourceRefusal::Damaged : kiv::SourceRefusal::NoPermission,
         root ? "SourceDamaged" : "SourceNoPermission", root ? "damaged" : "no_permission"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const kiv::AddResult r = list->AddVideo(c.path);
        EXPECT_EQ(r.code, kiv::kAddUnreadable);
        EXPECT_EQ(r.refusal, c.refusal);
        EXPECT_EQ(r.messageKey, c.key);
        EXPECT_EQ(kiv::RefusalCode(r.refusal), c.code);
        EXPECT_EQ(r.videoName, kiv::VideoBaseName(c.path));
        EXPECT_EQ(r.item, nullptr);
        ASSERT_FALSE(view.messages.empty());
        const itemtest::ShownMessage& m = view.messages.back();
        EXPECT_EQ(m.key, c.key);
        EXPECT_EQ(m.kind, kiv::kMessageError);
        EXPECT_FALSE(m.wantNo);
        EXPECT_EQ(m.name, kiv::VideoBaseName(c.path));
    }
    EXPECT_EQ(view.messages.size(), std::size(cases));
    EXPECT_TRUE(list->empty());
    EXPECT_TRUE(view.screen.empty());
}

// A name whose bytes are not UTF-8 is refused as such; the file whose name
// its lossy decoding gives is never taken in its place.
TEST_F(ListTest, ANameThatIsNotUtf8IsRefusedAndNoOtherFileTaken) {
    const QString tmpFolder = QFileInfo(Path("x")).path();
    const QByteArray folder = QFile::encodeName(tmpFolder);
    // The neighbour really has the replacement character in its name.
    ASSERT_TRUE(QFile::copy(Clip("clip.mp4"), tmpFolder + QString::fromUtf8("/bad\uFFFD.mp4")));
    const QByteArray names[] = {"bad\xff.mp4", "\xca\xd3\xc6\xb5.mp4"};  // the second: GBK
    for (const QByteArray& name : names) {
        const QByteArray bytes = folder + '/' + name;
        ASSERT_TRUE(QFile::copy(Clip("clip.mp4"), tmpFolder + "/plain.mp4"));
        ASSERT_EQ(::rename((folder + "/plain.mp4").constData(), bytes.constData()), 0);
        const QString path = kiv::DecodeFileName(bytes);
        EXPECT_TRUE(kiv::HasUndecodableBytes(path));
        EXPECT_EQ(kiv::EncodeFileName(path), bytes);
        const kiv::AddResult r = list->AddVideo(path);
        EXPECT_EQ(r.code, kiv::kAddUnreadable);
        EXPECT_EQ(r.refusal, kiv::SourceRefusal::NotUtf8);
        EXPECT_EQ(r.messageKey, "SourceNameNotUtf8");
        EXPECT_EQ(r.item, nullptr);
    }
    EXPECT_EQ(kiv::ShownFileName(kiv::DecodeFileName("/v/bad\xff.mp4")), "/v/bad\\xff.mp4");
    EXPECT_FALSE(kiv::HasUndecodableBytes(QString::fromUtf8("/v/bad\uFFFD.mp4")));
    EXPECT_TRUE(list->empty());
}

// A file URL, from a drop or a second start, keeps its name's bytes both
// ways; anything that is not a plain local file URL names no file.
TEST(FileNameBytes, FileUrlsKeepEveryByte) {
    const QByteArray names[] = {"/v/clip.mp4", "/v/bad\xff.mp4", "/v/\xca\xd3\xc6\xb5.mp4",
                                "/v/line\nbreak & 100% #1?.avi", "/v/视频 1.mkv"};
    QByteArray list = "# from a file manager\r\n";
    QStringList expected;
    for (const QByteArray& bytes : names) {
        const QString name = kiv::DecodeFileName(bytes);
        const QByteArray url = kiv::FileUrlOfName(name);
        EXPECT_TRUE(url.startsWith("file:///")) << url.toStdString();
        EXPECT_FALSE(url.contains('\n') || url.contains(' ') || url.contains('#'));
        EXPECT_EQ(kiv::EncodeFileName(kiv::NameOfFileUrl(url)), bytes);
        list += url + "\r\n";
        expected << name;
    }
    list += "http://example.invalid/x.mp4\r\nfile://otherhost/v/x.mp4\r\n";
    EXPECT_EQ(kiv::NamesOfUriList(list), expected);
    EXPECT_EQ(kiv::NameOfFileUrl("file://localhost/v/a%20b.mp4"), "/v/a b.mp4");
    EXPECT_EQ(kiv::NameOfFileUrl("file:///v/a.mp4?x"), "");
    EXPECT_EQ(kiv::NameOfFileUrl("file:///v/a.mp4#x"), "");
    // What the toolkit writes for a drop reads back the same.
    EXPECT_EQ(kiv::NameOfFileUrl(QUrl::fromLocalFile("/v/视频 #1.mkv").toEncoded()),
              "/v/视频 #1.mkv");
}

// The file dialog's text of a name: the file itself when nothing else in
// its folder reads the same, else the name that is not UTF-8, never the other.
TEST(FileNameBytes, ADialogsNameIsTheFileItNames) {
    const QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    const QString real = dir.path() + QString::fromUtf8("/real\uFFFD.mp4");
    const QString alike = dir.path() + QString::fromUtf8("/alike\uFFFD.mp4");
    const QByteArray files[] = {"/real\xef\xbf\xbd.mp4", "/alike\xef\xbf\xbd.mp4", "/alike\xff.mp4",
                                "/lone\xfe.mp4", "/plain.mp4"};
    for (const QByteArray& file : files) {
        const int fd = ::open((folder + file).constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    EXPECT_EQ(kiv::NameOnDisk(dir.path() + "/plain.mp4"), dir.path() + "/plain.mp4");
    EXPECT_EQ(kiv::NameOnDisk(real), real);
    const QString lone = kiv::NameOnDisk(dir.path() + QString::fromUtf8("/lone\uFFFD.mp4"));
    EXPECT_EQ(kiv::EncodeFileName(lone), folder + "/lone\xfe.mp4");
    const QString either = kiv::NameOnDisk(alike);
    EXPECT_TRUE(kiv::HasUndecodableBytes(either));
    EXPECT_EQ(kiv::EncodeFileName(either), folder + "/alike\xff.mp4");
}

TEST_F(ListTest, RefusesTheSameVideoTwiceEvenFromAnotherFolder) {
    ASSERT_TRUE(CopyClip("clip.mp4", Path("b/copy.mp4")));
    ASSERT_EQ(list->AddVideo(Clip("clip.mp4")).code, kiv::kAddAccepted);
    for (const QString& again : {Clip("clip.mp4"), Path("b/copy.mp4")}) {
        const kiv::AddResult r = list->AddVideo(again);
        EXPECT_EQ(r.code, kiv::kAddDuplicate);
        EXPECT_EQ(r.messageKey, "VideoExist");
        ASSERT_FALSE(view.messages.empty());
        EXPECT_EQ(view.messages.back().key, "VideoExist");
        EXPECT_EQ(view.messages.back().name, kiv::VideoBaseName(again));
    }
    EXPECT_EQ(list->items().size(), 1u);
}

TEST_F(ListTest, SameBaseNameFromAnotherFolderGetsANumber) {
    ASSERT_TRUE(CopyClip("clip.avi", Path("b/clip.avi")));
    const kiv::AddResult mp4 = list->AddVideo(Clip("clip.mp4"));
    const kiv::AddResult avi = list->AddVideo(Path("b/clip.avi"));
    ASSERT_EQ(avi.code, kiv::kAddAccepted);
    EXPECT_EQ(avi.item->oldName, "clip");
    EXPECT_EQ(avi.item->newName, "clip(1)");
    EXPECT_EQ(mp4.item->newName, "clip");
    // Each has a cover file of its own.
    EXPECT_NE(mp4.item->coverPath, avi.item->coverPath);
}

// Output names never repeat in the list: numbers count up from the file's
// own base name until the name is free.
TEST_F(ListTest, UniqueNamesCountUpFromTheBaseNameUntilFree) {
    struct Added {
        const char* clip;                // which prepared clip (each a different video)
        const char* path;                // where it is added from
        const char* renameTo = nullptr;  // typed by the user after adding; null: kept
    };
    struct Case {
        const char* what;
        std::vector<Added> added;
        std::vector<const char*> names;  // the new names, in adding order
    };
    const Case cases[] = {
        {"three folders",
         {{"clip.mp4", "a/clip.mp4"}, {"clip.avi", "b/clip.avi"}, {"clip.ts", "c/clip.ts"}},
         {"clip", "clip(1)", "clip(2)"}},
        {"a file named like a numbered one",
         {{"clip.mp4", "a/clip(1).mp4"}, {"clip.avi", "a/clip.mp4"}, {"six.mkv", "b/clip.mkv"}},
         {"clip(1)", "clip", "clip(2)"}},
        {"a numbered name typed by the user",
         {{"clip.mp4", "a/clip.mp4", "clip(1)"},
          {"clip.avi", "b/clip.avi"},
          {"six.mkv", "c/clip.mkv"}},
         {"clip(1)", "clip", "clip(2)"}},
        {"names taken out of order",
         {{"clip.mp4", "a/clip(2).mp4"},
          {"clip.avi", "a/clip.avi"},
          {"six.mkv", "b/clip.mkv"},
          {"clip.ts", "c/clip.ts"}},
         {"clip(2)", "clip", "clip(1)", "clip(3)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list->DestroyAll();
        std::vector<QString> names;
        for (const Added& a : c.added) {
            ASSERT_TRUE(CopyClip(a.clip, Path(a.path)));
            kiv::VideoItem* item = list->AddVideo(Path(a.path)).item;
            ASSERT_NE(item, nullptr) << a.path;
            if (a.renameTo) item->newName = a.renameTo;
        }
        for (const auto& item : list->items()) names.push_back(item->newName);
        EXPECT_EQ(names, std::vector<QString>(c.names.begin(), c.names.end()));
    }
}

TEST(DuplicateRule, BothSizeAndBitRateMustMatch) {
    struct Case {
        const char* size;
        const char* bitRate;
        bool same;
    };
    const Case cases[] = {
        {"53.6 KB", "219456", true},   // the same video
        {"53.6 KB", "219520", false},  // same size text, another bit rate
        {"61.2 KB", "219456", false},  // same bit rate, another size
        {"61.2 KB", "250000", false},
    };
    kiv::VideoItem listed(Clip("clip.mp4"), "clip");
    listed.sizeText = "53.6 KB";
    listed.bitRateText = "219456";
    for (const Case& c : cases) {
        kiv::VideoItem added(Clip("clip.mp4"), "clip");
        added.sizeText = c.size;
        added.bitRateText = c.bitRate;
        EXPECT_EQ(kiv::IsSameVideo(listed, added), c.same) << c.size << " " << c.bitRate;
        EXPECT_EQ(kiv::IsSameVideo(added, listed), c.same) << c.size << " " << c.bitRate;
    }
}

// A few bytes more keep the size text (three digits) but change the bit rate
// the container reports: another video, listed beside the first.
TEST_F(ListTest, AVideoSharingOnlyItsSizeTextIsAccepted) {
    ASSERT_TRUE(CopyClip("clip.mp4", Path("b/padded.mp4")));
    {
        QFile f(Path("b/padded.mp4"));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(QByteArray(8, '\0'));
    }
    const kiv::AddResult first = list->AddVideo(Clip("clip.mp4"));
    const kiv::AddResult padded = list->AddVideo(Path("b/padded.mp4"));
    ASSERT_EQ(first.code, kiv::kAddAccepted);
    ASSERT_EQ(padded.code, kiv::kAddAccepted) << padded.messageKey.toStdString();
    EXPECT_EQ(padded.item->sizeText, first.item->sizeText);
    EXPECT_NE(padded.item->bitRateText, first.item->bitRateText);
    EXPECT_EQ(list->items().size(), 2u);
    EXPECT_TRUE(view.messages.empty());
}

TEST_F(ListTest, AFileWithoutExtensionHasAnEmptyName) {
    ASSERT_TRUE(CopyClip("clip.mp4", Path("a/movie")));
    const kiv::AddResult r = list->AddVideo(Path("a/movie"));
    ASSERT_EQ(r.code, kiv::kAddAccepted);
    EXPECT_EQ(r.item->oldName, "");
    EXPECT_EQ(r.item->newName, "");
    EXPECT_EQ(r.item->codecName, "mpeg4");
}

TEST_F(ListTest, AnElementThatCannotBeBuiltLeavesTheVideoUnlisted) {
    view.failBuild = true;
    const kiv::AddResult r = list->AddVideo(Clip("clip.mp4"));
    EXPECT_EQ(r.code, kiv::kAddAccepted);
    EXPECT_EQ(r.item, nullptr);
    EXPECT_TRUE(list->empty());
    EXPECT_TRUE(view.screen.empty());
    ASSERT_TRUE(kiv::WaitForCoverWorkers(60000));
    EXPECT_TRUE(view.covered.empty());  // its cover report found no item
}

TEST_F(ListTest, RemoveAsksAndShowsTheEmptyFrameAfterTheLast) {
    kiv::VideoItem* a = list->AddVideo(Clip("clip.mp4")).item;
    kiv::VideoItem* b = list->AddVideo(Clip("six.mkv")).item;
    ASSERT_TRUE(a && b);

    view.answer = 7;  // "No"
    EXPECT_FALSE(list->RemoveVideo(a));
    EXPECT_EQ(list->items().size(), 2u);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].key, "RemoveVideo");
    EXPECT_EQ(view.messages[0].kind, kiv::kMessageQuestion);
    EXPECT_TRUE(view.messages[0].wantNo);
    EXPECT_EQ(view.messages[0].name, "clip");

    view.answer = kiv::kAnswerYes;
    EXPECT_TRUE(list->RemoveVideo(a));
    EXPECT_EQ(list->items().size(), 1u);
    EXPECT_EQ(view.screen.size(), 1u);
    EXPECT_EQ(view.emptyFrameCalls, 0);
    EXPECT_FALSE(list->RemoveVideo(a));  // no longer listed: nothing asked
    EXPECT_TRUE(list->RemoveVideo(b));
    EXPECT_TRUE(view.emptyFrameShown);
    EXPECT_TRUE(view.screen.empty());
}

TEST_F(ListTest, ClearAsksThenEmptiesListAndCoverFolder) {
    ASSERT_EQ(list->AddVideo(Clip("clip.mp4")).code, kiv::kAddAccepted);
    ASSERT_EQ(list->AddVideo(Clip("six.mkv")).code, kiv::kAddAccepted);
    ASSERT_TRUE(kiv::WaitForCoverWorkers(60000));
    ASSERT_EQ(QDir(coverFolder()).entryList(QDir::Files).size(), 2);

    view.answer = 7;
    EXPECT_FALSE(list->ClearVideos());
    EXPECT_EQ(list->items().size(), 2u);
    view.answer = kiv::kAnswerYes;
    EXPECT_TRUE(list->ClearVideos());
    EXPECT_EQ(view.messages.back().key, "ClearVideo");
    EXPECT_EQ(view.messages.back().kind, kiv::kMessageQuestion);
    EXPECT_EQ(view.messages.back().name, "");
    EXPECT_TRUE(list->empty());
    EXPECT_TRUE(view.screen.empty());
    EXPECT_TRUE(view.emptyFrameShown);
    EXPECT_TRUE(QDir(coverFolder()).entryList(QDir::Files).isEmpty());
}

// Each listed item once kept its source open: a hundred videos, a hundred
// descriptors.
TEST_F(ListTest, ListedItemsKeepNoFileOpen) {
    list = std::make_unique<kiv::VideoList>(&view, kiv::CoverOptions{"/bin/true", coverFolder()});
    auto openDescriptors = [] {
        return QDir("/proc/self/fd")
            .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
            .size();
    };
    AddCopies(1);
    ASSERT_TRUE(kiv::WaitForCoverWorkers(60000));
    const qsizetype before = openDescriptors();
    AddCopies(40);
    ASSERT_TRUE(kiv::WaitForCoverWorkers(60000));
    ASSERT_EQ(list->items().size(), 41u);
    EXPECT_LE(openDescriptors(), before + 2);
}

// Only regular files are read: a named pipe would keep the window waiting
// for a writer for ever; devices and sockets are no videos either.
TEST_F(ListTest, RefusesAnythingButARegularFileAtOnce) {
    const QString fifo = Path("pipe.mp4");
    ASSERT_EQ(::mkfifo(fifo.toUtf8().constData(), 0600), 0);
    const QString socketPath = Path("socket.mp4");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketName = socketPath.toUtf8();
    ASSERT_LT(static_cast<std::size_t>(socketName.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, socketName.constData(), socketName.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_TRUE(QDir().mkpath(Path("folder.mp4")));

    // Should the pipe be opened after all, a writer comes after a while, so
    // that the test fails instead of hanging.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        QElapsedTimer waited;
        waited.start();
        while (!done.load()) {
            if (waited.elapsed() > 5000) {
                const int fd = ::open(fifo.toUtf8().constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) ::close(fd);
            }
            QThread::msleep(10);
        }
    });
    for (const QString& path : {fifo, QString("/dev/null"), socketPath, Path("folder.mp4")}) {
        QElapsedTimer timer;
        timer.start();
        const kiv::AddResult r = list->AddVideo(path);
        EXPECT_LT(timer.elapsed(), 2000) << path.toStdString();
        EXPECT_EQ(r.code, kiv::kAddUnreadable) << path.toStdString();
        EXPECT_EQ(r.messageKey, path.endsWith("folder.mp4") ? "SourceIsFolder" : "SourceNotMedia");
    }
    done.store(true);
    writer.join();
    ::close(sock);
    EXPECT_TRUE(list->empty());
}

TEST(ElementTexts, FillTheNamedControls) {
    // The texts of the table the program ships.
    kiv::SetLanguageFileOverride(QString::fromLocal8Bit(qgetenv("KIV_APP_BIN_DIR")) +
                                 "/language/cn.dat");
    kiv::VideoItem item(Clip("clip.mp4"), "clip");
    item.newName = "clip(1)";
    const auto own = kiv::ElementTexts(item, "MKV", "");
    const std::pair<QString, QString> expected[] = {
        {"video_old_name", "clip"},
        {"edit_new_video_name", "clip(1)"},
        {"codec_type", "mpeg4"},
        {"video_duration", "00:00:02"},
        {"video_resolution", "160x120"},
        {"video_size", item.sizeText},
        {"codec_type_new", "MKV"},
        {"video_duration_new", "00:00:02"},
        {"recode_path", "无损快速"},  // MKV takes its MPEG-4 video as it is
        {"video_resolution_new", "160x120"},
    };
    ASSERT_EQ(own.size(), std::size(expected));
    for (std::size_t i = 0; i < own.size(); ++i) EXPECT_EQ(own[i], expected[i]) << i;
    // A preset shows the picture fitted into its box: 4:3 at 720p.
    EXPECT_EQ(kiv::ElementTexts(item, "MP4", "1280x720").back().second, "960x720");
}

// The rows of media people really add: a download with a poster first, a
// song with its cover, a phone clip filmed upright.
TEST_F(ListTest, RowsShowWhatPlays) {
    const struct {
        const char* file;
        const char* codec;
        const char* resolution;
    } cases[] = {{"poster_first.mp4", "h264", "160x120"},
                 {"song.m4a", "aac", ""},
                 {"rotate90.mp4", "h264", "96x160"}};
    for (const auto& c : cases) {
        const kiv::AddResult r = list->AddVideo(Clip(c.file));
        ASSERT_EQ(r.code, kiv::kAddAccepted) << c.file;
        QString codec, resolution;
        for (const auto& [name, text] : kiv::ElementTexts(*r.item, "MP4", "")) {
            if (name == "codec_type") codec = text;
            if (name == "video_resolution") resolution = text;
        }
        EXPECT_EQ(codec, c.codec) << c.file;
        EXPECT_EQ(resolution, c.resolution) << c.file;
    }
    EXPECT_EQ(view.screen.size(), std::size(cases));
}

}  // namespace
