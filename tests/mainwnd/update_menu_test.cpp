// "检查更新" in the real window against a real kiv-services: the answer
// comes as a message dialog of the window's own thread.

#include "base/service_settings.h"
#include "tests/services/service_process.h"
#include "update/update.h"
#include "window_harness.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace mwtest {
namespace {

using servicestest::ServiceProcess;

// Points the statistics and update hosts at url until it goes.
class ServicesAt {
public:
    explicit ServicesAt(const QString& url) { Write(TestServicesIni(url)); }
    ~ServicesAt() { Write(TestServicesIni()); }

private:
    static void Write(const QString& text) {
        QFile f(kiv::ServiceSettings::UserFile());
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(text.toUtf8());
        f.close();
        kiv::ServiceSettings::Reload();
    }
};

bool Publish(const ServiceProcess& s, const QString& version, const QTemporaryDir& dir) {
    QFile pkg(dir.filePath("pkg.deb")), sig(dir.filePath("pkg.sig"));
    if (!pkg.open(QIODevice::WriteOnly) || !sig.open(QIODevice::WriteOnly)) return false;
    pkg.write("package");
    sig.write(QByteArray(64, 's'));
    pkg.close();
    sig.close();
    return ServiceProcess::Admin({"publish", "--data", s.dataDir(), "--version", version,
                                  "--installer", pkg.fileName(), "--signature", sig.fileName()}) ==
           0;
}

TEST(MainWindowUpdate, TheMenuEntryAsksTheServiceAndTellsTheAnswer) {
    EnsureApp();
    ServiceProcess s({"--dev"});
    ASSERT_TRUE(s.ok()) << s.errors().toStdString();
    ServicesAt at(s.url(""));
    WindowUnderTest w;
    MessageAnswerer answers;
    // The window's daily check, when this process has not run it yet.
    const auto idle = [] { return !kiv::CUpdate::Instance().IsRunning(); };
    ASSERT_TRUE(RunUntil(idle, 20000));
    const auto ask = [&](const QString& key) {
        answers.Clear();
        w->PostMenuClick(kiv::MenuClickRecord{"menu_update", {}, {}, false});
        return RunUntil([&] { return answers.CountText(MessageText(key)) == 1; }, 20000);
    };
    // Nothing published: no version to compare with.
    EXPECT_TRUE(ask("NoVersion"));
    // The version this build is: nothing newer.
    QTemporaryDir dir;
    ASSERT_TRUE(Publish(s, KIV_VERSION, dir));
    EXPECT_TRUE(ask("NotUpdate"));
    ASSERT_TRUE(RunUntil(idle, 10000));
}

}  // namespace
}  // namespace mwtest
