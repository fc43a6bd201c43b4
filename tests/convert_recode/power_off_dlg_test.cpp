// The countdown window on the offscreen platform: the skin's own message
// dialog, driven by its control names, with a recorder in place of the
// power-off command.
#include "convert/power_off_dlg.h"

#include "base/language_file.h"
#include "base/text_table.h"
#include "convert/power_off.h"
#include "tests/skin/product_skin.h"
#include "tests/support/run_until.h"
#include "tests/support/temp_home.h"
#include "ui/base_frame.h"
#include "window_double.h"

#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

// Fontconfig keeps its font cache until the process ends; with leak checks
// on, that would be reported as ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using kiv::CControlUI;

class PowerOffDlgTest : public skintest::ProductSkinTest {
protected:
    void SetUp() override {
        skintest::ProductSkinTest::SetUp();
        log_ = home_.path() + "/power.log";
        command_ = kivtest::MakeRecorder(home_.path() + "/bin", log_);
        // A table of our own: the line shown must come from it.
        const QString table = home_.path() + "/cn.dat";
        QString error;
        ASSERT_TRUE(kiv::WriteLanguageFile(
            table, {{"Message", {{"Title", "温馨提示"}, {"PowerOffCountdown", "还有 %1 秒关机"}}}},
            &error))
            << error.toStdString();
        kiv::SetLanguageFileOverride(table);
    }
    void TearDown() override {
        kiv::SetLanguageFileOverride(QString());
        skintest::ProductSkinTest::TearDown();
    }

    // A control of the open window by name; null once the window has gone.
    static CControlUI* Control(const QPointer<QWidget>& window, const char* name) {
        auto* dlg = dynamic_cast<kiv::CPowerOffDlg*>(kiv::CWindowWnd::FromWidget(window.data()));
        return dlg ? dlg->FindControl(QString::fromLatin1(name)) : nullptr;
    }
    // Hidden and let go by its window object (the widget itself goes later).
    static bool Closed(const QPointer<QWidget>& window) {
        return !window || (!window->isVisible() && !kiv::CWindowWnd::FromWidget(window.data()));
    }
    static QString Context(const QPointer<QWidget>& window) {
        CControlUI* c = Control(window, "context");
        return c ? c->GetText() : QString();
    }
    // Nothing ran, not even a moment later.
    void ExpectComputerStaysOn() {
        kivtest::RunUntil([] { return false; }, 200);
        EXPECT_TRUE(kivtest::RecordedLines(log_).isEmpty());
    }

    kivtest::TempHome home_;
    QString log_;
    QStringList command_;
};

TEST_F(PowerOffDlgTest, TheSkinsMessageDialogCountsDownAndItsButtonCancels) {
    kiv::PowerOffCountdown countdown(command_, 30, 100);
    countdown.Start();
    QPointer<QWidget> window = kiv::ShowPowerOffDialog(countdown, nullptr);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    // A skin window like the message dialog: no frame of the window manager's,
    // and the program waits for it like for every other question.
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window->objectName(), kiv::kDialogWindowClass);
    EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);

    // The message dialog's caption, mark and buttons: a warning with one way out.
    const struct {
        const char* name;
        bool shown;
    } parts[] = {{"title", true},      {"btnClose", true},   {"warnLogo", true},
                 {"context", true},    {"btnNo", true},      {"btnYes", false},
                 {"middle", false},    {"errorLogo", false}, {"infoLogo", false},
                 {"video_name", false}};
    for (const auto& p : parts) {
        CControlUI* c = Control(window, p.name);
        ASSERT_NE(c, nullptr) << p.name;
        EXPECT_EQ(c->isVisible(), p.shown) << p.name;
    }
    EXPECT_EQ(Control(window, "title")->GetText(), "警告");
    EXPECT_EQ(Control(window, "btnNo")->GetText(), "取消");

    // The line comes from the message table and follows the seconds.
    EXPECT_EQ(Context(window), "还有 30 秒关机");
    ASSERT_TRUE(kivtest::RunUntil([&] { return Context(window) == "还有 28 秒关机"; }));

    QTest::mouseClick(Control(window, "btnNo"), Qt::LeftButton);
    EXPECT_FALSE(countdown.isRunning());
    ASSERT_TRUE(kivtest::RunUntil([&] { return Closed(window); }));
    ExpectComputerStaysOn();
}

TEST_F(PowerOffDlgTest, EveryOtherWayOfClosingItCancelsAndItFollowsTheCountdown) {
    const struct {
        const char* what;
        std::function<void(QPointer<QWidget>&, kiv::PowerOffCountdown&)> act;
    } cases[] = {
        {"the caption's close button",
         [](QPointer<QWidget>& w, kiv::PowerOffCountdown&) {
             QTest::mouseClick(Control(w, "btnClose"), Qt::LeftButton);
         }},
        {"Escape", [](QPointer<QWidget>& w,
                      kiv::PowerOffCountdown&) { QTest::keyClick(w.data(), Qt::Key_Escape); }},
        {"the window manager's close",
         [](QPointer<QWidget>& w, kiv::PowerOffCountdown&) { w->close(); }},
        {"cancelled elsewhere (the box unticked)",
         [](QPointer<QWidget>&, kiv::PowerOffCountdown& c) { c.Cancel(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Far from its end: only the way tried can close the window.
        kiv::PowerOffCountdown countdown(command_, 60, 1000);
        countdown.Start();
        QPointer<QWidget> window = kiv::ShowPowerOffDialog(countdown, nullptr);
        ASSERT_TRUE(window);
        c.act(window, countdown);
        ASSERT_TRUE(kivtest::RunUntil([&] { return Closed(window); }, 2000));
        EXPECT_FALSE(countdown.isRunning());
    }
    ExpectComputerStaysOn();
}

TEST_F(PowerOffDlgTest, RunsTheCommandOnceWhenTheTimeIsUp) {
    kiv::PowerOffCountdown countdown(command_, 3, 10);
    int fired = 0;
    QObject::connect(&countdown, &kiv::PowerOffCountdown::commandEnded, [&](bool succeeded) {
        EXPECT_TRUE(succeeded);
        ++fired;
    });
    countdown.Start();
    QPointer<QWidget> window = kiv::ShowPowerOffDialog(countdown, nullptr);
    ASSERT_TRUE(kivtest::RunUntil([&] { return Closed(window); }));
    ASSERT_TRUE(kivtest::RunUntil([&] { return !kivtest::RecordedLines(log_).isEmpty(); }));
    countdown.Start();  // a second success later starts a new countdown, not a second command now
    countdown.Cancel();
    kivtest::RunUntil([] { return false; }, 200);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(kivtest::RecordedLines(log_), QStringList{"power-off --now"});
}

}  // namespace
