// "检查更新" in the real window against a real kiv-services: the answer
// comes as a message dialog of the window's own thread.

#include "base/service_settings.h"
#include "base/value_store.h"
#include "mainwnd/update_presenter.h"
#include "tests/services/service_process.h"
#include "tests/update/update_support.h"
#include "update/installer_signature.h"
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

// A release of version; signed by key when given (else a signature that
// checks out for nobody), with notes when given.
bool Publish(const ServiceProcess& s, const QString& version, const QTemporaryDir& dir,
             const updatetest::KeyPair* key = nullptr, const QByteArray& notes = {}) {
    const QByteArray package = "package " + version.toUtf8();
    const QString pkg = dir.filePath(version + ".deb"), sig = dir.filePath(version + ".sig"),
                  notesFile = dir.filePath(version + ".txt");
    if (!updatetest::WriteFile(pkg, package) ||
        !updatetest::WriteFile(sig, key ? key->Sign(package) : QByteArray(64, 's')) ||
        !updatetest::WriteFile(notesFile, notes))
        return false;
    QStringList args{"publish",     "--data", s.dataDir(),   "--version", version,
                     "--installer", pkg,      "--signature", sig};
    if (!notes.isEmpty()) args << "--notes" << notesFile;
    return ServiceProcess::Admin(args) == 0;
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

// A newer release: the question names its version, shows its notes whole in
// a dialog made for them, and "取消" hands nothing over.
TEST(MainWindowUpdate, TheQuestionNamesTheVersionAndShowsTheNotes) {
    EnsureApp();
    ServiceProcess s({"--dev"});
    ASSERT_TRUE(s.ok()) << s.errors().toStdString();
    ServicesAt at(s.url(""));
    // The machine's key, which the program trusts before the build's.
    const updatetest::KeyPair key(kiv::ValueStore::Machine().folder() + '/' +
                                  kiv::kUpdateKeyFileName);
    WindowUnderTest w;
    MessageAnswerer answers(false);
    const auto idle = [] { return !kiv::CUpdate::Instance().IsRunning(); };
    ASSERT_TRUE(RunUntil(idle, 20000));

    const QByteArray notes = "修复了转换 MKV 时的崩溃\n新增 MOV 输出\n界面全部改为中文";
    QTemporaryDir dir;
    ASSERT_TRUE(Publish(s, "99.0.0", dir, &key, notes));
    w->PostMenuClick(kiv::MenuClickRecord{"menu_update", {}, {}, false});
    ASSERT_TRUE(RunUntil([&] { return !answers.seen().empty(); }, 30000));
    ASSERT_TRUE(RunUntil(idle, 10000));
    ASSERT_EQ(answers.seen().size(), 1u);
    const SeenMessage& asked = answers.seen().front();
    EXPECT_EQ(asked.text, kiv::UpdatePresenter::QuestionText("99.0.0", QString::fromUtf8(notes)));
    EXPECT_TRUE(asked.text.startsWith("发现新版本 99.0.0，是否立即安装？"))
        << asked.text.toStdString();
    EXPECT_TRUE(asked.text.contains("更新内容：\n修复了转换 MKV 时的崩溃\n新增 MOV 输出"));
    EXPECT_TRUE(asked.hadNo);
    EXPECT_TRUE(asked.textFits) << "the notes were clipped";
    QFile log(PowerOffLog());
    EXPECT_FALSE(log.open(QIODevice::ReadOnly) && log.readAll().contains("install"))
        << "the installer ran though the answer was no";
}

}  // namespace
}  // namespace mwtest
