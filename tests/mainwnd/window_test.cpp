// The main window's behaviours around the list: closing, the window
// commands, what opens on the desktop, the dialog's and a large drop's order,
// and the menu routing.

#include "base/app_config.h"
#include "base/app_globals.h"
#include "base/oem_config.h"
#include "convert/file_name_bytes.h"
#include "convert/recode_job.h"
#include "convert/video_item.h"
#include "tests/support/clips.h"
#include "ui/about_dlg.h"
#include "ui/engine/ui_engine.h"
#include "ui/web_browser_dlg.h"
#include "ui/web_engine.h"
#include "window_harness.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace mwtest;
using kiv::CControlUI;
using kiv::VideoItem;

namespace {

QString Text(CControlUI* c) { return c ? c->GetText() : QStringLiteral("<missing>"); }

QString ClipFolder() {
    EnsureApp();
    const QString folder = HomePath() + "/window-clips";
    QDir().mkpath(folder);
    return folder;
}

// A clip made once per test program, by name.
QString Clip(const QString& name, double seconds) {
    const QString path = ClipFolder() + "/" + name;
    if (!QFileInfo::exists(path)) kivtest::MakeClip(path, Seconds(seconds));
    return path;
}

// A fresh output folder, chosen through the folder browser (its button
// shows once the list holds a video).
QString ChooseNewOutputFolder(WindowUnderTest& w, const QString& name) {
    const QString folder = HomePath() + "/out-" + name;
    QDir().mkpath(folder);
    w.desktop().folderChoices.push_back(folder);
    Click(w.window(), "btn_select_folder");
    return folder;
}

VideoItem* AddOne(WindowUnderTest& w, const QString& clip) {
    w.desktop().fileChoices.push_back({clip});
    Click(w.window(), "btn_addfile01");
    return w->videoList().empty() ? nullptr : w->videoList().items().back().get();
}

// Adds the clip, picks a fresh output folder, logs in and starts it;
// returns once its converter runs.
VideoItem* StartOne(WindowUnderTest& w, const QString& clip, const QString& folderName) {
    VideoItem* item = AddOne(w, clip);
    if (!item) return nullptr;
    ChooseNewOutputFolder(w, folderName);
    kiv::CAppGlobals::Instance().SetLogin("13800000000", "测试用户", QString(), 1);
    Click(w.window(), "btn_transform");
    RunUntil([&] { return JobOf(w.window(), item) && JobOf(w.window(), item)->running(); }, 10000);
    return item;
}

}  // namespace

// The close button, Alt+F4 and the window manager's close (both reach the
// window as a close request) take one path: a question while converting.
TEST(MainWindowClose, EveryCloseAsksOnlyWhileConverting) {
    struct Case {
        const char* name;
        bool byWindowManager;
        bool converting;
        bool answerYes;
        bool closes;
    };
    const Case cases[] = {
        {"idle", false, false, true, true},
        {"converting-no", false, true, false, false},
        {"converting-yes", false, true, true, true},
        {"wm-idle", true, false, true, true},
        {"wm-converting-no", true, true, false, false},
        {"wm-converting-yes", true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowUnderTest w;
        MessageAnswerer answers(c.answerYes);
        const QString out = HomePath() + "/out-" + c.name;
        VideoItem* item = nullptr;
        if (c.converting) {
            item = StartOne(w, Clip("close.mp4", 2.0), c.name);
            ASSERT_TRUE(item && JobOf(w.window(), item) && JobOf(w.window(), item)->running());
        }
        if (c.byWindowManager)
            w->GetHWND()->close();
        else
            Click(w.window(), "btnClose");
        EXPECT_EQ(answers.CountText(MessageText("ConfirmClose")), c.converting ? 1 : 0);
        if (c.closes) {
            EXPECT_TRUE(RunUntil([&] { return w.window() == nullptr; }, 5000));
            // The program waits for the stopped jobs once its window is gone;
            // then nothing of the stopped conversion is left in the output folder.
            EXPECT_TRUE(kiv::WaitForStoppedJobs(15000));
            EXPECT_TRUE(
                QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        } else {
            QApplication::processEvents();
            ASSERT_NE(w.window(), nullptr);
            EXPECT_TRUE(JobOf(w.window(), item) && JobOf(w.window(), item)->active());
        }
    }
    kiv::CAppGlobals::Instance().Logout();
}

TEST(MainWindowCommands, MaximiseAndRestoreSwapTheButtons) {
    WindowUnderTest w;
    QWidget* host = w->GetHWND();
    Click(w.window(), "btnMax");
    EXPECT_TRUE(host->isMaximized());
    EXPECT_FALSE(Shown(Control(w.window(), "btnMax")));
    EXPECT_TRUE(Shown(Control(w.window(), "restorebtn")));
    Click(w.window(), "restorebtn");
    EXPECT_FALSE(host->isMaximized());
    EXPECT_TRUE(Shown(Control(w.window(), "btnMax")));
    EXPECT_FALSE(Shown(Control(w.window(), "restorebtn")));
    // Maximised by the window manager, the buttons follow too.
    host->showMaximized();
    QApplication::processEvents();
    EXPECT_TRUE(Shown(Control(w.window(), "restorebtn")));
    host->showNormal();
    QApplication::processEvents();
    EXPECT_TRUE(Shown(Control(w.window(), "btnMax")));
}

TEST(MainWindowDesktop, HelpFoldersAndPlayerOpenWhatTheyShould) {
    WindowUnderTest w;
    MessageAnswerer answers;
    Click(w.window(), "btnKefu");
    EXPECT_EQ(w.desktop().urls, QStringList{"http://127.0.0.1:9/help.html?product_id=7"});

    const QString clip = Clip("desk.mp4", 1.0);
    VideoItem* item = StartOne(w, clip, "desktop-a");
    ASSERT_NE(item, nullptr);
    const QString first = HomePath() + "/out-desktop-a";
    EXPECT_EQ(Text(Control(w.window(), "edit_output_path")), first);
    EXPECT_EQ(kiv::ReadOutputPath(QString()), first);
    ASSERT_TRUE(RunUntil(
        [&] { return Shown(ItemControl(w.window(), item, "btn_open_video_folder")); }, 30000));
    ASSERT_TRUE(RunUntil([&] { return Shown(ItemControl(w.window(), item, "btn_play_video")); }));

    Click(ItemControl(w.window(), item, "btn_play_video"));
    Click(w.window(), "btn_open_save_folder");
    EXPECT_EQ(w.desktop().openedPaths, (QStringList{clip, first}));

    // The item's folder button looks in the folder shown now.
    Click(ItemControl(w.window(), item, "btn_open_video_folder"));
    const QString second = ChooseNewOutputFolder(w, "desktop-b");
    Click(ItemControl(w.window(), item, "btn_open_video_folder"));
    EXPECT_EQ(w.desktop().shownFiles, (QStringList{first + "/desk.mp4", second + "/desk.mp4"}));
    EXPECT_TRUE(QFileInfo::exists(first + "/desk.mp4"));
    // The folder browser opens on the folder the outputs go to at the time.
    ASSERT_EQ(w.desktop().folderStarts.size(), 2);
    EXPECT_EQ(w.desktop().folderStarts[1], first);
    EXPECT_TRUE(answers.seen().empty());
    kiv::CAppGlobals::Instance().Logout();
}

// Without a browser, player or file manager, every open says so.
TEST(MainWindowDesktop, AnOpenThatFindsNothingToOpenItSaysSo) {
    WindowUnderTest w;
    MessageAnswerer answers;
    w.desktop().refuseOpens = true;
    VideoItem* item = AddOne(w, Clip("refused.mp4", 1.0));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(RunUntil([&] { return Shown(ItemControl(w.window(), item, "btn_play_video")); }));
    Click(w.window(), "btnKefu");
    Click(ItemControl(w.window(), item, "btn_play_video"));
    Click(w.window(), "btn_open_save_folder");
    EXPECT_EQ(w.desktop().urls.size(), 1);
    EXPECT_EQ(w.desktop().openedPaths.size(), 2);
    EXPECT_EQ(answers.CountText(MessageText("OpenFailed")), 3);
    EXPECT_EQ(answers.seen().size(), 3u);
}

TEST(MainWindowAdding, FileDialogStartsWhereFilesWereLastPicked) {
    const QString home = HomePath();    // sets up the test's own home
    ASSERT_EQ(QDir::homePath(), home);  // never the real user's folders
    const QString videos = home + "/Videos", last = home + "/picked-here";
    QDir(videos).removeRecursively();
    QDir(last).removeRecursively();
    struct Case {
        bool videosExists, lastExists;
        QString lastFolder, expected;
    } cases[] = {
        // clang-format off
        {false, false, "", home},
        {true, false, "", videos},
        {true, true, last, last},
        {false, true, last, last},
        {true, false, last, videos},  // the last folder was deleted meanwhile
        // clang-format on
    };
    for (const Case& c : cases) {
        if (c.videosExists)
            QDir().mkpath(videos);
        else
            QDir(videos).removeRecursively();
        if (c.lastExists)
            QDir().mkpath(last);
        else
            QDir(last).removeRecursively();
        EXPECT_EQ(kiv::VideoDialogStartFolder(c.lastFolder), c.expected)
            << c.videosExists << c.lastExists << c.lastFolder.toStdString();
    }
    QDir(videos).removeRecursively();
    QDir(last).removeRecursively();
}

TEST(MainWindowAdding, DialogOrderCancelAndALongFolder) {
    WindowUnderTest w;
    MessageAnswerer answers;
    // A folder path far beyond 260 characters.
    QString deep = HomePath() + "/deep";
    while (deep.size() < 400) deep += "/" + QString(60, QLatin1Char('d'));
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString x = Clip("x-first.mp4", 1.0), y = Clip("y-second.mkv", 1.0);
    const QString z = deep + "/z-third.mp4";
    ASSERT_TRUE(kivtest::MakeClip(z, Seconds(1.5)));

    w.desktop().fileChoices.push_back({});  // cancelled
    Click(w.window(), "btn_addfile01");
    EXPECT_TRUE(w->videoList().empty());
    EXPECT_TRUE(Shown(Control(w.window(), "empty_frame")));

    w.desktop().fileChoices.push_back({x, y, z});
    Click(w.window(), "btn_addfile01");
    const auto& items = w->videoList().items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->oldName, "x-first");
    EXPECT_EQ(items[1]->oldName, "y-second");
    EXPECT_EQ(items[2]->oldName, "z-third");
    EXPECT_EQ(ItemAtRow(w.window(), 0), items[2].get());
    EXPECT_TRUE(answers.seen().empty());

    // The same file again is refused once, by its name.
    w.desktop().fileChoices.push_back({x});
    Click(w.window(), "btn_addfile02");
    EXPECT_EQ(items.size(), 3u);
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].text, MessageText("VideoExist"));
    EXPECT_EQ(answers.seen()[0].videoName, "x-first");
}

TEST(MainWindowAdding, FiftyDroppedFilesSomeUnreadable) {
    WindowUnderTest w;
    MessageAnswerer answers;
    const QString folder = ClipFolder() + "/fifty";
    QDir().mkpath(folder);
    const QString base = Clip("fifty-base.mp4", 1.0);
    QFile baseFile(base);
    ASSERT_TRUE(baseFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = baseFile.readAll();

    QStringList dropped, refusedNames, refusedTexts;
    int readable = 0;
    for (int i = 0; i < 50; ++i) {
        const QString name = QStringLiteral("v%1").arg(i, 2, 10, QLatin1Char('0'));
        if (i % 5 >= 2) {
            // Three in five: a text file, an empty file or a folder. (Every
            // readable video costs one converter start for its cover.)
            const QString path = folder + "/" + name + (i % 3 == 0 ? ".d" : ".mp4");
            if (i % 3 == 0) {
                QDir().mkpath(path);
            } else {
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                if (i % 2 == 0) f.write("not a video at all\n");
            }
            dropped << path;
            refusedNames << name;
            refusedTexts << MessageText(i % 3 == 0 ? "SourceIsFolder" : "SourceNotMedia");
            continue;
        }
        // Copies that differ in size, so none is taken for another.
        const QString path = folder + "/" + name + ".mp4";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.write(QByteArray(4096 * (readable + 1), '\0'));
        f.close();
        dropped << path;
        ++readable;
    }
    DropFiles(w.window(), dropped);
    ASSERT_TRUE(RunUntil(
        [&] {
            return static_cast<int>(w->videoList().items().size()) == readable &&
                   static_cast<int>(answers.seen().size()) == refusedNames.size();
        },
        60000))
        << w->videoList().items().size() << " added, " << answers.seen().size() << " refused";
    QStringList seenNames, seenTexts;
    for (const SeenMessage& m : answers.seen()) {
        seenTexts << m.text;
        seenNames << m.videoName;
    }
    EXPECT_EQ(seenNames, refusedNames);
    EXPECT_EQ(seenTexts, refusedTexts);
    // Added in the order dropped.
    const auto& items = w->videoList().items();
    for (std::size_t i = 1; i < items.size(); ++i)
        EXPECT_LT(items[i - 1]->oldName, items[i]->oldName);
    // Every cover worker ends and reports.
    EXPECT_TRUE(RunUntil([] { return kiv::RunningCoverWorkers() == 0; }, 60000));
}

// An output that had to take a numbered name, because a file took its own
// while the converter ran, is the one the item's folder button shows.
TEST(MainWindowDesktop, TheFolderButtonShowsAnOutputSavedUnderAnotherName) {
    WindowUnderTest w;
    MessageAnswerer answers;
    VideoItem* item = StartOne(w, Clip("taken.mp4", 1.0), "desktop-taken");
    ASSERT_NE(item, nullptr);
    const QString folder = HomePath() + "/out-desktop-taken";
    {
        QFile mine(folder + "/taken.mp4");
        ASSERT_TRUE(mine.open(QIODevice::NewOnly));
        mine.write("my own file");
    }
    ASSERT_TRUE(RunUntil(
        [&] { return Shown(ItemControl(w.window(), item, "btn_open_video_folder")); }, 30000));
    Click(ItemControl(w.window(), item, "btn_open_video_folder"));
    EXPECT_EQ(w.desktop().shownFiles, QStringList{folder + "/taken(1).mp4"});
    EXPECT_TRUE(QFileInfo::exists(folder + "/taken(1).mp4"));
    QFile mine(folder + "/taken.mp4");
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), "my own file");
    EXPECT_TRUE(answers.seen().empty());
}

// A dropped or chosen name whose bytes are not UTF-8 is refused as such, and
// the file its lossy decoding names, which is there too, is never taken instead.
TEST(MainWindowAdding, ADroppedOrChosenNameThatIsNotUtf8IsRefused) {
    WindowUnderTest w;
    MessageAnswerer answers;
    const QString folder = ClipFolder() + "/not-utf8";
    QDir().mkpath(folder);
    const QString clip = Clip("not-utf8-base.mp4", 1.0);
    const QByteArray bytes = QFile::encodeName(folder);
    ASSERT_TRUE(QFile::copy(clip, folder + QString::fromUtf8("/bad\uFFFD.mp4")));
    const QByteArray names[] = {"bad\xff.mp4", "\xca\xd3\xc6\xb5.mp4"};  // the second: GBK
    QByteArray list;
    for (const QByteArray& name : names) {
        ASSERT_TRUE(QFile::copy(clip, folder + "/plain.mp4"));
        ASSERT_EQ(::rename(QFile::encodeName(folder + "/plain.mp4").constData(),
                           (bytes + '/' + name).constData()),
                  0);
        list += kiv::FileUrlOfName(kiv::DecodeFileName(bytes + '/' + name)) + "\r\n";
    }
    EXPECT_TRUE(list.contains("/bad%FF.mp4\r\n")) << list.toStdString();
    DropUriList(w.window(), "# dropped by a file manager\r\n" + list);
    ASSERT_TRUE(RunUntil([&] { return answers.seen().size() == 2u; }, 30000));
    RunUntil([] { return false; }, 300);
    EXPECT_EQ(answers.seen().size(), 2u);
    const QString shown[] = {"bad\\xff", QString::fromUtf8("\\xca\\xd3\u01b5")};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(answers.seen()[i].text, MessageText("SourceNameNotUtf8"));
        EXPECT_EQ(answers.seen()[i].text, "文件名不是 UTF-8 编码，无法处理");
        EXPECT_EQ(answers.seen()[i].videoName, shown[i]);
    }
    EXPECT_TRUE(w->videoList().items().empty());

    // The file dialog reads bad\xff.mp4 as the neighbour's name: neither is taken.
    w.desktop().fileChoices.push_back({folder + QString::fromUtf8("/bad\uFFFD.mp4")});
    Click(w.window(), "btn_addfile01");
    ASSERT_EQ(answers.seen().size(), 3u);
    EXPECT_EQ(answers.seen()[2].text, MessageText("SourceNameNotUtf8"));
    EXPECT_EQ(answers.seen()[2].videoName, "bad\\xff");
    EXPECT_TRUE(w->videoList().items().empty());
}

// The box reaches the conversions: unticking it stops a countdown that runs.
TEST(MainWindowPowerOff, UntickingTheBoxCancelsTheCountdown) {
    WindowUnderTest w;
    ASSERT_NE(AddOne(w, Clip("box.mp4", 1.0)), nullptr);  // the box shows with the list
    kiv::PowerOffCountdown& countdown = w->conversions().powerOff();
    const qint64 logged = QFileInfo(PowerOffLog()).size();
    Click(w.window(), "ckb_poweroff");
    ASSERT_TRUE(w->IsWindowChecked("ckb_poweroff"));
    // As after a success. The click below is handled at once, before the
    // countdown's timer can run.
    countdown.Start();
    Click(w.window(), "ckb_poweroff");
    EXPECT_FALSE(w->IsWindowChecked("ckb_poweroff"));
    EXPECT_FALSE(countdown.isRunning());
    RunUntil([] { return false; }, 200);
    EXPECT_EQ(QFileInfo(PowerOffLog()).size(), logged);
}

TEST(MainWindowRename, EnterEndsItAndBadNamesAreRefused) {
    WindowUnderTest w;
    MessageAnswerer answers;
    VideoItem* item = AddOne(w, Clip("rename.mp4", 1.0));
    ASSERT_NE(item, nullptr);
    auto* edit = dynamic_cast<kiv::CEditUI*>(ItemControl(w.window(), item, "edit_new_video_name"));
    ASSERT_NE(edit, nullptr);
    const struct {
        const char* typed;
        const char* refusal;  // the message key; empty: taken
        const char* nameAfter;
    } cases[] = {
        {"renamed", "", "renamed"},
        {"   ", "NameIsEmpty", "renamed"},
        {"a/b", "NameHasSlash", "renamed"},
        {"again", "", "again"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        answers.Clear();
        Click(ItemControl(w.window(), item, "btn_video_rename"));
        ASSERT_TRUE(edit->IsEnabled());
        edit->lineEdit()->selectAll();
        QTest::keyClicks(edit->lineEdit(), QString::fromUtf8(c.typed));
        QTest::keyClick(edit->lineEdit(), Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_FALSE(edit->IsEnabled()) << "Enter ends the rename";
        EXPECT_EQ(item->newName, c.nameAfter);
        EXPECT_EQ(edit->GetText(), c.nameAfter);
        if (*c.refusal) {
            ASSERT_EQ(answers.seen().size(), 1u);
            EXPECT_EQ(answers.seen()[0].text, MessageText(c.refusal));
        } else {
            EXPECT_TRUE(answers.seen().empty());
        }
    }
}

// Names too long for their boxes show whole in a tooltip; short ones need none.
TEST(MainWindowRename, ALongNameShowsWholeInATooltip) {
    WindowUnderTest w;
    MessageAnswerer answers;
    const QString longName = "a-very-long-name-" + QString(90, QLatin1Char('x'));
    w.desktop().fileChoices.push_back({Clip("short.mp4", 1.0), Clip(longName + ".mp4", 1.5)});
    Click(w.window(), "btn_addfile01");
    ASSERT_EQ(w->videoList().items().size(), 2u);
    VideoItem* shortItem = w->videoList().items()[0].get();
    VideoItem* longItem = w->videoList().items()[1].get();
    QApplication::processEvents();
    for (const char* name : {"video_old_name", "edit_new_video_name"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ItemControl(w.window(), longItem, name)->GetToolTip(), longName);
        EXPECT_EQ(ItemControl(w.window(), shortItem, name)->GetToolTip(), QString());
    }
    // A name typed long shows whole too; the rename button keeps its own tip.
    auto* edit =
        dynamic_cast<kiv::CEditUI*>(ItemControl(w.window(), shortItem, "edit_new_video_name"));
    ASSERT_NE(edit, nullptr);
    Click(ItemControl(w.window(), shortItem, "btn_video_rename"));
    edit->lineEdit()->setText(longName + "-typed");
    EXPECT_EQ(edit->GetToolTip(), longName + "-typed");
    QTest::keyClick(edit->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(ItemControl(w.window(), shortItem, "btn_video_rename")->GetToolTip(), "重命名");
}

namespace {

void Wheel(QWidget* target, int delta) {
    const QPointF at = QRectF(target->rect()).center();
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

}  // namespace

// The wheel over a row's size box scrolls the list unless the box has the
// focus, and the list moves a row per notch.
TEST(MainWindowList, TheWheelScrollsARowPerNotchPastTheSizeBoxes) {
    WindowUnderTest w;
    MessageAnswerer answers;
    QStringList clips;
    for (int i = 0; i < 6; ++i) clips << Clip(QString("wheel-%1.mp4").arg(i), 1.0 + 0.25 * i);
    w.desktop().fileChoices.push_back(clips);
    Click(w.window(), "btn_addfile01");
    ASSERT_EQ(w->videoList().items().size(), 6u);
    QApplication::processEvents();
    auto* list = Control(w.window(), "video_list")->AsContainer();
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->GetScrollRange(), 0);
    const int row = list->GetItemAt(1)->y() - list->GetItemAt(0)->y();
    ASSERT_GT(row, 0);
    auto* combo = dynamic_cast<kiv::CComboUI*>(
        ItemControl(w.window(), ItemAtRow(w.window(), 0), "video_size_new"));
    ASSERT_NE(combo, nullptr);
    QComboBox* box = combo->comboBox();

    const struct {
        QWidget* target;
        int delta;
        int rowsDown;
    } steps[] = {
        {box, -120, 1},   // over the size box: the list moves, the choice stays
        {list, -120, 1},  // over the list itself
        {list, -60, 0},   // half a notch from a touchpad waits for the other half
        {list, -60, 1},   // (the end of the list stops it short of a row)
        {box, 120, -1},
    };
    int expected = 0;
    for (const auto& s : steps) {
        Wheel(s.target, s.delta);
        expected = std::clamp(expected + s.rowsDown * row, 0, list->GetScrollRange());
        EXPECT_EQ(list->GetScrollPos(), expected);
        EXPECT_EQ(box->currentIndex(), 0);
    }

    // With the focus, the box takes the wheel for its choice.
    w->GetHWND()->activateWindow();
    box->setFocus();
    ASSERT_TRUE(RunUntil([&] { return box->hasFocus(); }, 5000));
    const int before = list->GetScrollPos();
    Wheel(box, -120);
    EXPECT_EQ(box->currentIndex(), 1);
    EXPECT_EQ(list->GetScrollPos(), before);
}

namespace {

// Light pixels (the text colour) in the room the menu keeps for a tick, on
// the menu window as it shows.
int TickPixels(kiv::CMenuWnd* menu, const char* entryName) {
    kiv::CControlUI* entry = menu->FindControl(entryName);
    if (!entry) return -1;
    QWidget* window = menu->GetHWND();
    const QImage image = window->grab().toImage();
    const QPoint origin = entry->mapTo(window, QPoint(0, 0));
    const int room = std::min(kiv::CDPI::Scale(30), entry->width());
    int light = 0;
    for (int y = 0; y < entry->height(); ++y)
        for (int x = 0; x < room; ++x)
            if (QColor(image.pixel(origin + QPoint(x, y))).lightness() > 150) ++light;
    return light;
}

}  // namespace

TEST(MainWindowMenus, TheFormatMenuTicksTheCurrentChoice) {
    WindowUnderTest w;
    MessageAnswerer answers;
    ASSERT_NE(AddOne(w, Clip("menu.mp4", 1.0)), nullptr);  // the button shows with a video
    w->PostMenuClick(kiv::MenuClickRecord{"menuex_mkv_720", {}, {}, false});
    ASSERT_TRUE(RunUntil(
        [&] { return Text(Control(w.window(), "btn_menu_format")) == "MKV - 1280x720"; }, 5000));
    Click(w.window(), "btn_menu_format");
    kiv::CMenuWnd* menu = w->GetPopupMenu();
    ASSERT_TRUE(menu && menu->IsOpen());
    QApplication::processEvents();
    EXPECT_GT(TickPixels(menu, "menu_mkv"), 0);
    for (const char* other : {"menu_mp4", "menu_avi", "menu_mov"})
        EXPECT_EQ(TickPixels(menu, other), 0) << other;
    // The sizes under the chosen format: only the chosen one is ticked.
    menu->OnEntryHovered(menu->FindControl("menu_mkv"));
    kiv::CMenuWnd* sizes = menu->GetSubMenu();
    ASSERT_TRUE(sizes && sizes->IsOpen());
    QApplication::processEvents();
    EXPECT_GT(TickPixels(sizes, "menuex_mkv_720"), 0);
    for (const char* other : {"menuex_mkv_origin", "menuex_mkv_1080", "menuex_mkv_phone"})
        EXPECT_EQ(TickPixels(sizes, other), 0) << other;
    menu->DestroyMenu();
}

TEST(MainWindowMenus, MenuEntriesAndTheUserArea) {
    kiv::CAppGlobals::Instance().SetLogin("13800000000", "小明", QString(), 1);
    WindowUnderTest w;
    // Logged in at start: the nickname shows on the second page.
    EXPECT_EQ(Text(Control(w.window(), "userNickname")), "小明");
    EXPECT_EQ(w->GetTabSelection("tabUser"), 1);
    EXPECT_GT(Control(w.window(), "layout_nickname")->GetFixedWidth(), 34);

    w.desktop().fileChoices.push_back({Clip("menu.mp4", 1.0)});
    Click(w.window(), "btn_addfile01");
    ASSERT_EQ(w->videoList().items().size(), 1u);
    const VideoItem* item = w->videoList().items()[0].get();

    struct Case {
        const char* entry;
        const char* button;
        const char* format;
        const char* resolution;
    };
    const Case cases[] = {
        {"menuex_wmv_tv", "WMV - 640x480", "WMV", "640x480"},
        // The row shows the 4:3 clip fitted into the preset's box.
        {"menuex_mkv_720", "MKV - 1280x720", "MKV", "960x720"},
        {"menuex_mov_origin", "MOV - 保持原视频设置", "MOV", "160x120"},
        {"menuex_phone", "320x240", "MOV", "320x240"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        w->PostMenuClick(kiv::MenuClickRecord{c.entry, {}, {}, false});
        ASSERT_TRUE(RunUntil(
            [&] { return Text(Control(w.window(), "btn_menu_format")) == c.button; }, 5000));
        EXPECT_EQ(Text(ItemControl(w.window(), item, "codec_type_new")), c.format);
        EXPECT_EQ(Text(ItemControl(w.window(), item, "video_resolution_new")), c.resolution);
    }

    // The about dialog runs modally over the window; the test closes it.
    bool aboutSeen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* about = dynamic_cast<kiv::CAboutDlg*>(kiv::CWindowWnd::GetModalWindow())) {
            aboutSeen = true;
            EXPECT_EQ(about->GetHWND()->windowTitle(), kiv::COemConfig::Instance().ProductTitle());
            about->Close(1);
        }
    });
    poll.start(10);
    w->PostMenuClick(kiv::MenuClickRecord{"menu_about", {}, {}, false});
    EXPECT_TRUE(RunUntil([&] { return aboutSeen && !kiv::CWindowWnd::GetModalWindow(); }, 5000));
    poll.stop();

    // The option and user menus open below their buttons.
    Click(w.window(), "btn_menu_option");
    ASSERT_NE(w->GetPopupMenu(), nullptr);
    EXPECT_TRUE(w->GetPopupMenu()->IsOpen());
    w->GetPopupMenu()->DestroyMenu();

    // Logging out shows the logged-out look; the login button asks for a login.
    w->PostMenuClick(kiv::MenuClickRecord{"menu_logout", {}, {}, false});
    ASSERT_TRUE(RunUntil([&] { return w->GetTabSelection("tabUser") == 0; }, 5000));
    EXPECT_EQ(Text(Control(w.window(), "userNickname")), QString());
    EXPECT_EQ(Control(w.window(), "layout_nickname")->GetFixedWidth(), 68);
    EXPECT_TRUE(kiv::CAppGlobals::Instance().account().isEmpty());
    Click(w.window(), "btnLogin");
    EXPECT_EQ(w.loginRequests(), 1);
}

TEST(MainWindowMenus, FeedbackWithoutTheWebViewPluginSaysSoAndTheWindowStillConverts) {
    WindowUnderTest w;
    // As if the plugin had been removed from beside the program.
    kiv::SetWebViewPluginFolderOverride(HomePath() + "/no-plugin-here");
    MessageAnswerer answerer;
    bool browserSeen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (dynamic_cast<kiv::CWebBrowserDlg*>(kiv::CWindowWnd::GetModalWindow()))
            browserSeen = true;
    });
    poll.start(5);
    w->PostMenuClick(kiv::MenuClickRecord{"menu_feedback", {}, {}, false});
    ASSERT_TRUE(RunUntil(
        [&] { return !answerer.seen().empty() && !kiv::CWindowWnd::GetModalWindow(); }, 10000));
    RunUntil([] { return false; }, 200);
    poll.stop();
    // One message, the engine's, and the browser window is gone again.
    ASSERT_EQ(answerer.seen().size(), 1u);
    EXPECT_EQ(answerer.seen()[0].text, MessageText("InitNodeDllFailed"));
    EXPECT_NE(MessageText("InitNodeDllFailed"), "InitNodeDllFailed");
    EXPECT_TRUE(browserSeen);
    EXPECT_EQ(kiv::LoadedWebEngine(), nullptr);

    // The window goes on and converts as before.
    VideoItem* item = StartOne(w, Clip("feedback.mp4", 1.0), "feedback");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(
        RunUntil([&] { return Shown(ItemControl(w.window(), item, "recode_success")); }, 60000));
    EXPECT_EQ(answerer.seen().size(), 1u);
    kiv::SetWebViewPluginFolderOverride(QString());
}
