// The countdown window on the offscreen platform, with a recorder in place
// of the power-off command.
#include "convert/power_off_dlg.h"

#include "convert/power_off.h"
#include "job_harness.h"
#include "tests/support/temp_home.h"
#include "window_double.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

// Fontconfig keeps its font cache until the process ends; with leak checks
// on, that would be reported as ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

class PowerOffDlgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "power_off_dlg_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) app_ = new QApplication(argc, argv);
    }
    void SetUp() override {
        log_ = home_.path() + "/power.log";
        command_ = kivtest::MakeRecorder(home_.path() + "/bin", log_);
    }

    static QApplication* app_;
    kivtest::TempHome home_;
    QString log_;
    QStringList command_;
};
QApplication* PowerOffDlgTest::app_ = nullptr;

TEST_F(PowerOffDlgTest, CancelKeepsTheComputerOn) {
    kiv::PowerOffCountdown countdown(command_, 5, 20);
    countdown.Start();
    QPointer<kiv::CPowerOffDlg> dlg = kiv::ShowPowerOffDialog(countdown, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(dlg->text().contains("5 秒"));
    ASSERT_TRUE(kivtest::RunUntil([&] { return dlg && dlg->text().contains("3 秒"); }));
    dlg->cancelButton()->click();
    EXPECT_FALSE(countdown.isRunning());
    ASSERT_TRUE(kivtest::RunUntil([&] { return dlg.isNull(); }));
    kivtest::RunUntil([] { return false; }, 200);
    EXPECT_TRUE(kivtest::RecordedLines(log_).isEmpty());
}

TEST_F(PowerOffDlgTest, RunsTheCommandOnceWhenTheTimeIsUp) {
    kiv::PowerOffCountdown countdown(command_, 3, 10);
    int fired = 0;
    QObject::connect(&countdown, &kiv::PowerOffCountdown::commandEnded, [&](bool succeeded) {
        EXPECT_TRUE(succeeded);
        ++fired;
    });
    countdown.Start();
    QPointer<kiv::CPowerOffDlg> dlg = kiv::ShowPowerOffDialog(countdown, nullptr);
    ASSERT_TRUE(kivtest::RunUntil([&] { return dlg.isNull(); }));
    ASSERT_TRUE(kivtest::RunUntil([&] { return !kivtest::RecordedLines(log_).isEmpty(); }));
    countdown.Start();  // a second success later starts a new countdown, not a second command now
    countdown.Cancel();
    kivtest::RunUntil([] { return false; }, 200);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(kivtest::RecordedLines(log_), QStringList{"power-off --now"});
}

}  // namespace
