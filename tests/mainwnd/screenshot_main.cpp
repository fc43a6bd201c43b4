// Makes the README's picture of the main window: three videos, one
// converting with its progress picture, one converted, one failed. Run it
// under a display (xvfb-run) with the path of the PNG to write:
//     xvfb-run -a build/tests/bin/mainwnd_screenshot docs/main-window.png

#include "base/app_globals.h"
#include "convert/video_item.h"
#include "tests/support/clips.h"
#include "ui/engine/ui_engine.h"
#include "window_harness.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>

using namespace mwtest;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <picture.png>\n", argv[0]);
        return 2;
    }
    const QString picture = QString::fromLocal8Bit(argv[1]);
    // The texts the built program ships, as the user reads them.
    setenv("KIV_APP_BIN_DIR", KIV_TEST_APP_BIN_DIR, 0);
    EnsureApp();
    // The throw-away home first: the login below is stored in its value store.
    const QString clips = HomePath() + "/screenshot";
    kiv::CAppGlobals::Instance().SetLogin("13800000000", "小明", QString(), 1);

    QDir().mkpath(clips);
    const QString done = clips + "/海边日落.mp4";
    const QString failing = clips + "/家庭聚会.mkv";
    const QString running = clips + "/毕业典礼.avi";
    if (!kivtest::MakeClip(done, Seconds(2.0, 320, 240)) ||
        !kivtest::MakeClip(failing, Seconds(3.0, 320, 240)) ||
        !kivtest::MakeClip(running, Seconds(30.0, 320, 240)))
        return 1;

    WindowUnderTest w;
    if (!w.window()) return 1;
    MessageAnswerer answers;
    w.desktop().fileChoices.push_back({done, failing, running});
    const kiv::MenuClickRecord formatChoice{"menuex_mp4_720", {}, {}, false};
    w->Dispatch(kiv::WM_MENU_CLICK, reinterpret_cast<kiv::WPARAM>(&formatChoice), 0);
    auto press = [&](const char* name) {
        if (auto* button = dynamic_cast<kiv::CButtonUI*>(Control(w.window(), name)))
            button->Activate();
    };
    press("btn_addfile01");
    const auto& items = w->videoList().items();
    if (items.size() != 3) return 1;
    if (!RunUntil([&] { return Shown(ItemControl(w.window(), items[2].get(), "btn_play_video")); },
                  60000))
        return 1;
    RunUntil([] { return kiv::RunningCoverWorkers() == 0; }, 60000);

    // The source of one disappears after it was added: its conversion fails.
    QFile::remove(failing);
    press("btn_transform");

    auto percent = [&] {
        const QString text =
            ItemControl(w.window(), items[2].get(), "pic_recode_progress")->GetText();
        return text.trimmed().chopped(1).toInt();
    };
    const bool ready = RunUntil(
        [&] {
            return Shown(ItemControl(w.window(), items[0].get(), "recode_success")) &&
                   Shown(ItemControl(w.window(), items[1].get(), "btn_recode_fail")) &&
                   percent() >= 35;
        },
        60000);
    if (!ready) {
        std::fprintf(stderr, "the videos did not reach the states to show\n");
        return 1;
    }
    QApplication::processEvents();
    const bool saved = w->GetHWND()->grab().save(picture);
    kiv::CAppGlobals::Instance().Logout();
    return saved ? 0 : 1;
}
