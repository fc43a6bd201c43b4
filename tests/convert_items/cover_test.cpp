// Cover pictures: the converter's arguments, real pictures, the pool's limit,
// converters killed and reports dropped for items that are gone, crafted
// inputs and the cover folder clean-up.

#include "convert/run_program.h"
#include "cover_stand_in.h"
#include "item_clips.h"
#include "list_fixture.h"
#include "tests/support/run_until.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QThread>

#include <unistd.h>

#include <algorithm>

namespace {

using itemtest::Clip;
using itemtest::CopyClip;
using itemtest::ListTest;

// Width and height from a PNG's header; {0, 0} when it is not one.
std::pair<quint32, quint32> PngSize(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {0, 0};
    const QByteArray h = f.read(24);
    if (h.size() < 24 || !h.startsWith("\x89PNG")) return {0, 0};
    auto be = [&](int at) {
        return (quint32(quint8(h[at])) << 24) | (quint32(quint8(h[at + 1])) << 16) |
               (quint32(quint8(h[at + 2])) << 8) | quint32(quint8(h[at + 3]));
    };
    return {be(16), be(20)};
}

TEST(CoverArguments, SeekToFiveSecondsOnlyForLongerVideos) {
    // A song's cover is a single picture at the start, however long the song.
    const std::pair<const char*, bool> cases[] = {{"five.mp4", false},
                                                  {"clip.mp4", false},
                                                  {"six.mkv", true},
                                                  {"tone_5.999.wav", true},
                                                  {"song.mp3", false}};
    for (const auto& [file, seeks] : cases) {
        kiv::VideoItem item(Clip(file), "x");
        ASSERT_EQ(item.probeResult, 1) << file;
        const QStringList args = kiv::CoverArguments(item, "/covers/x-1.png");
        const qsizetype ss = args.indexOf("-ss");
        EXPECT_EQ(ss >= 0, seeks) << file;
        if (ss >= 0) {
            EXPECT_EQ(args.value(ss + 1), "00:00:05");
        }
    }
}

TEST(CoverArguments, ReadOnlyTheLocalFileWithTheProbedDemuxer) {
    kiv::VideoItem item(Clip("six.mkv"), "six");
    const QStringList expected{
        "-hide_banner",
        "-nostdin",
        "-loglevel",
        "error",
        "-protocol_whitelist",
        "file",
        "-f",
        "matroska",
        "-i",
        "file:" + Clip("six.mkv"),
        "-map",
        "0:0",
        "-y",
        "-f",
        "image2",
        "-t",
        "0.01",
        "-ss",
        "00:00:05",
        "-vf",
        "scale=trunc(iw*sar/2)*2:ih,setsar=1,"
        "scale=1194:768:force_original_aspect_ratio=decrease,pad=1194:768:(ow-iw)/2:(oh-ih)/2",
        "-update",
        "1",
        "file:/covers/-x-1.png"};
    EXPECT_EQ(kiv::CoverArguments(item, "/covers/-x-1.png"), expected);
}

TEST_F(ListTest, CoversArePicturesOfTheirOwnShownWhenReady) {
    const kiv::AddResult five = list->AddVideo(Clip("five.mp4"));
    const kiv::AddResult six = list->AddVideo(Clip("six.mkv"));
    ASSERT_TRUE(five.item && six.item);
    ASSERT_TRUE(kiv::WaitForCoverWorkers(60000));
    EXPECT_EQ(view.covered.size(), 2u);
    ASSERT_EQ(view.covered.size(), 2u);
    for (const kiv::VideoItem* item : {five.item, six.item}) {
        EXPECT_NE(std::find(view.covered.begin(), view.covered.end(), item->coverPath),
                  view.covered.end());
        EXPECT_EQ(PngSize(item->coverPath), std::make_pair(1194u, 768u))
            << item->coverPath.toStdString();
    }
}

// What a cover shows at a point, roughly: the colours the test clips use.
char ColourAt(const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    if (c.red() < 40 && c.green() < 40 && c.blue() < 40) return 'k';
    if (c.red() > 200 && c.green() < 60 && c.blue() < 60) return 'r';
    if (c.green() > 200 && c.red() < 60 && c.blue() < 60) return 'g';
    if (c.blue() > 200 && c.red() < 60 && c.green() < 60) return 'b';
    return '?';
}

struct CoverCase {
    const char* file;
    // Colours at the left edge, then near the middle: top left, top right,
    // bottom left, bottom right.
    const char* colours;
};

// Every cover fills the list's cover area with the picture upright in its own
// shape, on black.
TEST_F(ListTest, CoversKeepThePictureUprightInItsShape) {
    const CoverCase cases[] = {
        // Stored red over blue, 96x160.
        {"portrait.mp4", "krrbb"},
        // Stored red over blue, 160x96, turned a quarter: clockwise the top
        // goes right, the other way it goes left.
        {"rotate270.mp4", "kbrbr"},
        {"rotate90.mp4", "krbrb"},
        // Red 4:3 video behind a lime portrait poster.
        {"poster_first.mp4", "krrrr"},
        // Only the lime cover.
        {"song.mp3", "kgggg"},
    };
    for (const CoverCase& c : cases) {
        const kiv::AddResult r = list->AddVideo(Clip(c.file));
        ASSERT_EQ(r.code, kiv::kAddAccepted) << c.file;
        ASSERT_TRUE(kiv::WaitForCoverWorkers(60000));
        const QImage cover(r.item->coverPath);
        ASSERT_FALSE(cover.isNull()) << c.file;
        EXPECT_EQ(cover.size(), QSize(1194, 768)) << c.file;
        const int left = cover.width() / 2 - 115, right = cover.width() / 2 + 115;
        const char seen[] = {ColourAt(cover, 2, 384),     ColourAt(cover, left, 192),
                             ColourAt(cover, right, 192), ColourAt(cover, left, 576),
                             ColourAt(cover, right, 576), '\0'};
        EXPECT_STREQ(seen, c.colours) << c.file;
        // Two of the clips differ only in their turn: the list would take one for a copy of the
        // other.
        ASSERT_TRUE(list->ClearVideos());
    }
    // Stored 120x96 with 4:3 pixels, seen 160x96: as wide as the box, bars
    // above and below (squeezed to 5:4 it would leave bars at the sides).
    const kiv::AddResult r = list->AddVideo(Clip("anamorphic.mp4"));
    ASSERT_EQ(r.code, kiv::kAddAccepted);
    ASSERT_TRUE(kiv::WaitForCoverWorkers(60000));
    const QImage cover(r.item->coverPath);
    ASSERT_EQ(cover.size(), QSize(1194, 768));
    EXPECT_NE(ColourAt(cover, 2, 610), 'k');  // the test picture's colour band reaches the edge
    EXPECT_EQ(ColourAt(cover, 597, 3), 'k');
}

TEST_F(ListTest, AwkwardNamesAreCoveredWithoutAShell) {
    const QString names[] = {"my clip.mp4",  "it's \"quoted\".mp4",       "-dash.mp4",
                             "中文视频.mp4", "$(touch pwned);echo x.mp4", "a%d`id`.mp4"};
    ASSERT_EQ(::chdir(tmp.path().toUtf8().constData()), 0);
    for (const QString& name : names) {
        const QString path = Path("in/" + name);
        ASSERT_TRUE(CopyClip("clip.mp4", path));
        const kiv::AddResult r = list->AddVideo(path);
        ASSERT_EQ(r.code, kiv::kAddAccepted) << name.toStdString();
        EXPECT_EQ(r.item->oldName, QFileInfo(name).completeBaseName());
        ASSERT_TRUE(kiv::WaitForCoverWorkers(60000));
        EXPECT_EQ(PngSize(r.item->coverPath), std::make_pair(1194u, 768u)) << name.toStdString();
        EXPECT_FALSE(r.item->coverPath.contains('\'')) << "the window could not quote it";
        ASSERT_TRUE(list->ClearVideos());
    }
    EXPECT_EQ(view.covered.size(), std::size(names));
    EXPECT_FALSE(QFile::exists(Path("pwned")));
    EXPECT_FALSE(QFile::exists(Path("in/pwned")));
}

TEST_F(ListTest, AMissingConverterStillReports) {
    list = std::make_unique<kiv::VideoList>(
        &view, kiv::CoverOptions{Path("no/such/ffmpeg"), coverFolder()});
    kiv::VideoItem* item = list->AddVideo(Clip("clip.mp4")).item;
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(kiv::WaitForCoverWorkers(60000));
    ASSERT_EQ(view.covered.size(), 1u);
    EXPECT_EQ(view.covered[0], item->coverPath);
    EXPECT_FALSE(QFile::exists(item->coverPath));
}

// A converter that takes its time, so items go while their converters run.
class SlowCoverTest : public ListTest {
protected:
    SlowCoverTest() {
        program = QDir(tmp.path()).filePath("slow ffmpeg");
        Slow(30);  // far longer than any test waits for it
    }
    void Slow(double seconds) { ASSERT_TRUE(covertest::WriteSlowConverter(program, seconds)); }

    // Waits until n converters have started; their process ids.
    std::vector<pid_t> WaitStarted(std::size_t n) {
        kivtest::RunUntil([&] { return covertest::StartedConverters(program).size() >= n; }, 30000);
        return covertest::StartedConverters(program);
    }

    static bool AllGone(const std::vector<pid_t>& pids) {
        return std::none_of(pids.begin(), pids.end(), covertest::Exists);
    }
};

TEST_F(SlowCoverTest, RemovingOrClearingKillsTheConverterAndDropsTheReport) {
    std::size_t runs = 0;
    for (const bool clear : {false, true}) {
        SCOPED_TRACE(clear ? "clear" : "remove");
        kiv::VideoItem* a = list->AddVideo(Clip("clip.mp4")).item;
        kiv::VideoItem* b = list->AddVideo(Clip("six.mkv")).item;
        ASSERT_TRUE(a && b);
        const QString coverA = a->coverPath;
        // Both converters are under way before their items go.
        runs += 2;
        const std::vector<pid_t> started = WaitStarted(runs);
        ASSERT_EQ(started.size(), runs);
        const std::vector<pid_t> mine(started.end() - 2, started.end());
        ASSERT_FALSE(AllGone(mine));
        if (clear) {
            ASSERT_TRUE(list->ClearVideos());
        } else {
            ASSERT_TRUE(list->RemoveVideo(a));
            ASSERT_TRUE(list->RemoveVideo(b));
        }
        // Killed, not left to sleep out their time.
        EXPECT_TRUE(kivtest::RunUntil([&] { return AllGone(mine); }, 3000));
        EXPECT_TRUE(kivtest::RunUntil([] { return kiv::RunningCoverWorkers() == 0; }, 3000));
        EXPECT_TRUE(view.covered.empty()) << "a cancelled task still reported";
        EXPECT_FALSE(QFile::exists(coverA));
    }
}

TEST_F(SlowCoverTest, NoMoreConvertersAtOnceThanPoolSlots) {
    Slow(0.5);
    const int slots = kiv::CoverPoolSize();
    ASSERT_GE(slots, 2);
    const std::vector<kiv::VideoItem*> items = AddCopies(slots + 3);
    std::size_t most = 0;
    ASSERT_TRUE(kivtest::RunUntil(
        [&] {
            most = std::max(most, covertest::ChildProcesses().size());
            return kiv::RunningCoverWorkers() == 0;
        },
        60000));
    EXPECT_LE(most, static_cast<std::size_t>(slots));
    EXPECT_GE(most, 2u) << "the pool ran one cover at a time";
    EXPECT_EQ(covertest::StartedConverters(program).size(), items.size());
    ASSERT_EQ(view.covered.size(), items.size());
    for (const kiv::VideoItem* item : items)
        EXPECT_EQ(PngSize(item->coverPath), std::make_pair(1194u, 768u))
            << item->coverPath.toStdString();
}

TEST_F(SlowCoverTest, DestroyingTheListEndsEveryConverterAtOnce) {
    const int slots = kiv::CoverPoolSize();
    AddCopies(slots + 2);
    const std::vector<pid_t> started = WaitStarted(slots);
    ASSERT_EQ(started.size(), static_cast<std::size_t>(slots));
    list.reset();
    EXPECT_TRUE(kivtest::RunUntil([&] { return AllGone(started); }, 3000));
    EXPECT_TRUE(covertest::ChildProcesses().empty());
    EXPECT_EQ(kiv::RunningCoverWorkers(), 0);
    // The queued ones never start.
    QThread::msleep(300);
    EXPECT_EQ(covertest::StartedConverters(program).size(), static_cast<std::size_t>(slots));
    EXPECT_TRUE(view.covered.empty());
}

TEST_F(SlowCoverTest, AReportAlreadyOnItsWayFindsNoItem) {
    Slow(0.5);
    kiv::VideoItem* a = list->AddVideo(Clip("clip.mp4")).item;
    ASSERT_NE(a, nullptr);
    // Let the converter finish its picture and the task send its report...
    const std::shared_ptr<kiv::CoverTask> task = a->coverThread;
    for (int i = 0; i < 3000 && !task->IsReported(); ++i) QThread::msleep(10);
    ASSERT_TRUE(task->IsReported());
    EXPECT_TRUE(QFile::exists(a->coverPath));
    // ...then remove the item before the report is handled.
    ASSERT_TRUE(list->RemoveVideo(a));
    ASSERT_TRUE(kiv::WaitForCoverWorkers(60000));
    // The task is done; the report it handed over is never handled.
    for (int i = 0; i < 50; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    EXPECT_TRUE(view.covered.empty());
}

TEST(CoverWorker, DoesNotFollowACraftedFileSwappedInAfterTheProbe) {
    const QTemporaryDir tmp;
    kiv::VideoItem item(Clip("clip.mp4"), "clip");
    ASSERT_EQ(item.probeResult, 1);
    // Without the guard the converter reads what the playlist names.
    const QString bare = tmp.filePath("bare.png");
    ASSERT_EQ(kiv::RunProgramQuietly("ffmpeg", {"-nostdin", "-i", Clip("playlist.mp4"), "-frames:v",
                                                "1", "-update", "1", bare}),
              0);
    ASSERT_TRUE(QFile::exists(bare));

    for (const char* crafted : {"playlist.mp4", "remote.m3u8", "concat.mp4"}) {
        item.sourcePath = Clip(crafted).toStdString();
        const QString out = tmp.filePath(QString(crafted) + ".png");
        EXPECT_NE(kiv::RunProgramQuietly("ffmpeg", kiv::CoverArguments(item, out)), 0) << crafted;
        EXPECT_FALSE(QFile::exists(out)) << crafted;
    }
}

TEST(CleanCoverFolder, DeletesFilesReadOnlyOnesTooButNotFolders) {
    const QTemporaryDir tmp;
    QDir dir(tmp.path());
    for (const char* name : {"a-1.png", "b-2.png", ".hidden"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::setPermissions(dir.filePath("b-2.png"), QFile::ReadOwner));
    ASSERT_TRUE(dir.mkdir("sub"));
    EXPECT_EQ(kiv::CleanCoverFolder(tmp.path()), 3);
    EXPECT_EQ(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"sub"});
    EXPECT_EQ(kiv::CleanCoverFolder(dir.filePath("missing")), 0);
}

}  // namespace
