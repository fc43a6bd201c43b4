// The end-of-batch notice on a private D-Bus session bus of its own, with a
// stand-in notification service on a second connection: what is sent, and
// which clicks bring the window back. The update download's notice the same
// way.

#include "mainwnd/batch_end_notice.h"

#include "base/text_table.h"
#include "mainwnd/update_presenter.h"
#include "tests/support/run_until.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <iterator>

namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kInterface[] = "org.freedesktop.Notifications";

using kivtest::RunUntil;

// The desktop's notification service as far as the notice uses it.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public Q_SLOTS:
    uint Notify(const QString& app, uint replaces, const QString&, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int) {
        calls << QStringList{
            app,  QString::number(replaces), summary,
            body, actions.join('|'),         hints.value("desktop-entry").toString()};
        return 41 + static_cast<uint>(calls.size());
    }

public:
    QList<QStringList> calls;
};

class BatchEndNoticeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            GTEST_SKIP() << "dbus-daemon missing";
        static int argc = 1;
        static char name[] = "batch_end_notice";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        ASSERT_TRUE(daemon_.waitForReadyRead(10000));
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        ASSERT_FALSE(address_.isEmpty());
    }
    void TearDown() override {
        for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
        daemon_.kill();
        daemon_.waitForFinished();
    }
    QDBusConnection Connect(const QString& name) {
        names_ << name;
        return QDBusConnection::connectToBus(address_, name);
    }
    // A signal of the service, as the desktop sends it when a notice is clicked.
    static void Emit(QDBusConnection& service, const char* signal, uint id, const QVariant& arg) {
        QDBusMessage m = QDBusMessage::createSignal(kPath, kInterface, signal);
        m << id << arg;
        service.send(m);
    }

    QProcess daemon_;
    QString address_;
    QStringList names_;
};

TEST_F(BatchEndNoticeTest, ShowsTheCountsAndOnlyAClickOnItRaisesTheWindow) {
    QDBusConnection service = Connect("service");
    ASSERT_TRUE(service.isConnected());
    FakeNotifications fake;
    ASSERT_TRUE(service.registerObject(kPath, &fake, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(kService));

    int clicks = 0;
    kiv::BatchEndNotice notice([&] { ++clicks; }, Connect("program"));
    notice.Show("视频转换器", "转换结束：2 个成功，1 个失败");
    ASSERT_TRUE(RunUntil([&] { return fake.calls.size() == 1; }));
    EXPECT_EQ(fake.calls[0],
              (QStringList{"kiv-video-converter", "0", "视频转换器", "转换结束：2 个成功，1 个失败",
                           "default|视频转换器", "com.kivexsoft.KivVideoConverter"}));
    // Another program's notice, or another action of ours: not a click on it.
    Emit(service, "ActionInvoked", 7, QString("default"));
    Emit(service, "ActionInvoked", 42, QString("other"));
    Emit(service, "ActionInvoked", 42, QString("default"));
    ASSERT_TRUE(RunUntil([&] { return clicks > 0; }));
    RunUntil([] { return false; }, 200);
    EXPECT_EQ(clicks, 1);

    // The next batch replaces the notice; once closed, a late click is ignored.
    notice.Show("视频转换器", "转换结束：1 个成功，0 个失败");
    ASSERT_TRUE(RunUntil([&] { return fake.calls.size() == 2; }));
    EXPECT_EQ(fake.calls[1][1], "42");
    Emit(service, "NotificationClosed", 43, 2u);
    Emit(service, "ActionInvoked", 43, QString("default"));
    RunUntil([] { return false; }, 300);
    EXPECT_EQ(clicks, 1);
}

TEST_F(BatchEndNoticeTest, WithoutANotificationServiceNothingHappens) {
    int clicks = 0;
    QElapsedTimer t;
    t.start();
    kiv::BatchEndNotice notice([&] { ++clicks; }, Connect("program"));
    notice.Show("视频转换器", "转换结束：1 个成功，0 个失败");
    EXPECT_LT(t.elapsed(), 1000) << "the window waited for the bus";
    RunUntil([] { return false; }, 300);
    EXPECT_EQ(clicks, 0);
}

// One notification counts the download up in place, then says how it
// ended, each in the table's words.
TEST_F(BatchEndNoticeTest, UpdateDownloadCountsUpInOneNoticeThenTellsItsEnd) {
    QDBusConnection service = Connect("service");
    FakeNotifications fake;
    ASSERT_TRUE(service.registerObject(kPath, &fake, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(kService));
    kiv::SetLanguageFileOverride(qEnvironmentVariable("KIV_APP_BIN_DIR") + "/language/cn.dat");

    QWidget owner;
    kiv::UpdatePresenter presenter(&owner, Connect("program"));
    const auto shown = [&](const std::function<void()>& show) {
        const qsizetype before = fake.calls.size();
        show();
        const bool came = RunUntil([&] { return fake.calls.size() == before + 1; });
        // The service's answer (the notice's id) reaches the program too.
        RunUntil([] { return false; }, 200);
        return came ? fake.calls.back() : QStringList();
    };
    const QString product = kiv::GetText("ProductName");
    ASSERT_FALSE(product.isEmpty());
    const struct {
        std::function<void()> show;
        QString summary;
    } steps[] = {
        {[&] { presenter.ShowDownloading(0); }, "正在下载新版本…… 0%"},
        {[&] { presenter.ShowDownloading(45); }, "正在下载新版本…… 45%"},
        {[&] { presenter.ShowDownloadEnd("UpdateInstalling", false); }, "下载完成，正在安装"},
        {[&] { presenter.ShowDownloadEnd("UpdateDownloadFailed", true); },
         "下载失败：网络连接中断或服务器无响应"},
        {[&] { presenter.ShowDownloadEnd("UpdateSignatureRefused", true); },
         "下载失败：安装包签名校验未通过，已删除"},
        {[&] { presenter.ShowDownloadEnd("UpdateInstallerFailed", true); }, "无法启动安装程序"},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(steps[i].summary.toStdString());
        const QStringList call = shown(steps[i].show);
        ASSERT_EQ(call.size(), 6);
        EXPECT_EQ(call[2], steps[i].summary);
        EXPECT_EQ(call[3], product);
        // The first notice is new; each later one replaces the one before
        // (the stand-in hands out 42, 43, ...).
        EXPECT_EQ(call[1], i == 0 ? QString("0") : QString::number(41 + i));
    }

    // Progress faster than the service answers: each notice still replaces
    // the one before, the newest is shown last, and none stacks up.
    const qsizetype before = fake.calls.size();
    for (int percent : {50, 55, 60, 65}) presenter.ShowDownloading(percent);
    ASSERT_TRUE(RunUntil([&] { return fake.calls.back()[2].endsWith("65%"); }));
    for (qsizetype i = before; i < fake.calls.size(); ++i)
        EXPECT_EQ(fake.calls[i][1], QString::number(41 + i)) << i;
}

}  // namespace

#include "batch_end_notice_test.moc"
