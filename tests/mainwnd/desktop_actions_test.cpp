// The real desktop actions against a stand-in opener on PATH: one that is
// missing, one that finds nothing to open with, one that opens.

#include "mainwnd/desktop_actions.h"

#include "base/text_table.h"
#include "window_harness.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mwtest;

namespace {

// PATH holds only a folder with an opener that logs its argument and ends
// with the given status (none at all for a negative status); the old PATH
// comes back at the end.
class StandInOpener {
public:
    explicit StandInOpener(int exitStatus) {
        oldPath_ = qgetenv("PATH");
        log_ = dir_.filePath("opened.log");
        if (exitStatus >= 0) {
            QFile script(dir_.filePath("xdg-open"));
            EXPECT_TRUE(script.open(QIODevice::WriteOnly));
            script.write(QString("#!/bin/sh\necho \"$1\" >> '%1'\nexit %2\n")
                             .arg(log_)
                             .arg(exitStatus)
                             .toUtf8());
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", dir_.path().toUtf8());
    }
    ~StandInOpener() { qputenv("PATH", oldPath_); }
    QStringList opened() const {
        QFile f(log_);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir dir_;
    QString log_;
    QByteArray oldPath_;
};

}  // namespace

TEST(DesktopActions, OpenFailuresAreReportedAndSuccessIsNot) {
    EnsureApp();
    const QString folder = HomePath() + "/opened folder";
    QDir().mkpath(folder);
    const struct {
        const char* what;
        int exitStatus;  // of the stand-in opener; negative: none on PATH
        bool started;
        int lateFailures;
    } cases[] = {
        {"no opener", -1, false, 0},
        {"nothing to open it with", 4, true, 1},
        {"file gone", 2, true, 1},
        {"opened", 0, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StandInOpener opener(c.exitStatus);
        int failures = 0;
        kiv::DesktopActions desktop;
        desktop.SetOpenFailedHandler([&] { ++failures; });
        EXPECT_EQ(desktop.OpenLocalPath(folder), c.started);
        EXPECT_EQ(desktop.OpenUrl("http://127.0.0.1:9/help.html?product_id=7"), c.started);
        if (c.started) {
            ASSERT_TRUE(RunUntil([&] { return opener.opened().size() == 2; }, 10000));
            // The two openers run side by side: either may log first.
            QStringList opened = opener.opened();
            opened.sort();
            EXPECT_EQ(opened, (QStringList{folder, "http://127.0.0.1:9/help.html?product_id=7"}));
        }
        // Both openers have ended by now or very soon; their reports follow.
        RunUntil([&] { return failures == 2 * c.lateFailures && c.lateFailures > 0; }, 1500);
        EXPECT_EQ(failures, 2 * c.lateFailures);
    }
}

// A report that comes after the desktop actions are gone goes nowhere.
TEST(DesktopActions, ALateReportOutlivesNothing) {
    EnsureApp();
    StandInOpener opener(4);
    int failures = 0;
    {
        kiv::DesktopActions desktop;
        desktop.SetOpenFailedHandler([&] { ++failures; });
        ASSERT_TRUE(desktop.OpenLocalPath(HomePath()));
    }
    ASSERT_TRUE(RunUntil([&] { return opener.opened().size() == 1; }, 10000));
    RunUntil([] { return false; }, 500);
    EXPECT_EQ(failures, 0);
}

// The open-file dialog offers what this machine's FFmpeg reads as video or
// audio, not pictures, subtitles or text; then the fixed entry and every file.
TEST(OpenFileDialog, OffersEveryMediaExtensionAndEveryFile) {
    kiv::SetLanguageFileOverride(qEnvironmentVariable("KIV_APP_BIN_DIR") + "/language/cn.dat");
    const QStringList filters = kiv::VideoFileDialogFilters();
    kiv::SetLanguageFileOverride(QString());
    ASSERT_EQ(filters.size(), 3);
    const QString media = filters[0];
    ASSERT_TRUE(media.startsWith("媒体文件(视频和音频) (*.")) << media.toStdString();
    const QStringList patterns = media.mid(media.indexOf(" (*.") + 2).chopped(1).split(' ');
    for (const char* present : {"*.webm", "*.ts", "*.mp3", "*.mkv", "*.mp4", "*.mpg", "*.wmv",
                                "*.m4v", "*.3gp", "*.wav", "*.flac", "*.ogg"})
        EXPECT_TRUE(patterns.contains(present)) << present;
    for (const char* absent : {"*.txt", "*.srt", "*.ass", "*.vtt", "*.sub", "*.png", "*.jpg",
                               "*.gif", "*.avif", "*.m3u8", "*.xml", "*.nfo"})
        EXPECT_FALSE(patterns.contains(absent)) << absent;
    QStringList once = patterns;
    EXPECT_EQ(once.removeDuplicates(), 0);
    EXPECT_EQ(filters[1],
              "视频文件(MP4/MKV/AVI/WMV/FLV/MOV/QSV) (*.mp4 *.mkv *.avi *.wmv *.flv "
              "*.mov *.qsv)");
    EXPECT_EQ(filters[2], "所有文件 (*)");
}
