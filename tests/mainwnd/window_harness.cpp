#include "window_harness.h"

#include "base/app_globals.h"
#include "base/service_settings.h"
#include "base/text_table.h"
#include "convert/video_item.h"
#include "skin/skin_archive.h"
#include "tests/support/temp_home.h"
#include "ui/message_dlg.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QMimeData>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace mwtest {
namespace {

struct Process {
    Process() {
        kiv::CDPI::SetDPIAwareness(1);
        static int argc = 1;
        static char name[] = "mainwnd_test";
        static char* argv[] = {name, nullptr};
        // Never deleted: at exit Qt's own statics may already be gone.
        app = new QApplication(argc, argv);
        home = std::make_unique<kivtest::TempHome>();

        // The power-off command of this home only writes a line to a file.
        powerOffLog = home->path() + "/poweroff.log";
        const QString recorder = home->path() + "/poweroff-recorder.sh";
        home->writeFile(
            "poweroff-recorder.sh",
            QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(powerOffLog).toUtf8());
        QFile::setPermissions(recorder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        slowConverter = home->path() + "/slow-ffmpeg.sh";
        // -readrate applies to the input that follows it: the source.
        home->writeFile("slow-ffmpeg.sh", "#!/bin/sh\nexec ffmpeg -readrate 1 \"$@\"\n");
        QFile::setPermissions(slowConverter,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        recorderCommand = QStringList{recorder, QStringLiteral("now")};
        // Every host the window reaches by itself is a closed port here; a
        // test that wants a service rewrites the file and reloads.
        home->writeFile("config/kiv_video_converter/services.ini", TestServicesIni().toUtf8());
        kiv::ServiceSettings::Reload();
        // Nothing below may ever reach the machine's real power-off.
        if (kiv::ServiceSettings::Get().powerOffCommand != recorderCommand) {
            std::fprintf(stderr, "the test home's power-off recorder is not in effect\n");
            std::abort();
        }

        // The archive the program carries; its unpacked files when the
        // engine refuses the archive, so the window is still tested.
        if (!kiv::CPaintManagerUI::SetResourceZip(kiv::SkinArchiveData(), kiv::SkinArchiveSize())) {
            ADD_FAILURE() << "the skin engine refuses the program's skin archive";
            kiv::CPaintManagerUI::SetResourcePath(QStringLiteral(KIV_SKIN_FILES));
        }
        const QByteArray appDir = qgetenv("KIV_APP_BIN_DIR");
        if (!appDir.isEmpty())
            kiv::SetLanguageFileOverride(QString::fromLocal8Bit(appDir) + "/language/cn.dat");
        // Fixes the folders of this process inside the temporary home.
        kiv::CAppGlobals::Instance();
    }
    QApplication* app = nullptr;
    std::unique_ptr<kivtest::TempHome> home;
    QString powerOffLog, slowConverter;
    QStringList recorderCommand;
};

Process& P() {
    static Process process;
    return process;
}

}  // namespace

QString TestServicesIni(const QString& servicesUrl) {
    const QString recorder = QDir(QStandardPaths::writableLocation(QStandardPaths::HomeLocation))
                                 .filePath("poweroff-recorder.sh");
    const QString url = servicesUrl.isEmpty() ? QStringLiteral("http://127.0.0.1:9") : servicesUrl;
    return QStringLiteral(
               "[Programs]\nPowerOff=\"%1\" now\nInstaller=\"%1\" install\n[Hosts]\n"
               "Help=http://127.0.0.1:9\nStatistics=%2\nUpdate=%2\n")
        .arg(recorder, url);
}

void EnsureApp() { P(); }
QString HomePath() { return P().home->path(); }
QString PowerOffLog() { return P().powerOffLog; }
QString SlowConverter() { return P().slowConverter; }

kivtest::ClipSpec Seconds(double seconds, int width, int height) {
    kivtest::ClipSpec spec;
    spec.seconds = seconds;
    spec.width = width;
    spec.height = height;
    return spec;
}

// ---------------------------------------------------------------- desktop

QStringList RecordingDesktop::ChooseVideoFiles(QWidget*) {
    if (r_->fileChoices.empty()) return {};
    QStringList next = r_->fileChoices.front();
    r_->fileChoices.pop_front();
    return next;
}

QString RecordingDesktop::ChooseFolder(QWidget*, const QString& startFolder) {
    r_->folderStarts << startFolder;
    if (r_->folderChoices.empty()) return {};
    QString next = r_->folderChoices.front();
    r_->folderChoices.pop_front();
    return next;
}

bool RecordingDesktop::OpenUrl(const QString& url) {
    r_->urls << url;
    return !r_->refuseOpens;
}

bool RecordingDesktop::OpenLocalPath(const QString& path) {
    r_->openedPaths << path;
    return !r_->refuseOpens;
}

bool RecordingDesktop::ShowInFileManager(const QString& filePath) {
    r_->shownFiles << filePath;
    return !r_->refuseOpens;
}

// ---------------------------------------------------------------- messages

MessageAnswerer::MessageAnswerer(bool defaultYes) : defaultYes_(defaultYes) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(10);
}

MessageAnswerer::~MessageAnswerer() { timer_.stop(); }

void MessageAnswerer::Poll() {
    auto* dlg = dynamic_cast<kiv::CMessageDlg*>(kiv::CWindowWnd::GetModalWindow());
    if (!dlg || !dlg->IsWindow()) return;
    SeenMessage seen;
    if (auto* c = dlg->FindControl(QStringLiteral("context"))) {
        seen.text = c->GetText();
        if (auto* label = dynamic_cast<kiv::CLabelUI*>(c))
            seen.textFits = QFontMetrics(label->TextFont())
                                .boundingRect(label->rect(), Qt::TextWordWrap, seen.text)
                                .height() <= label->rect().height();
    }
    auto* name = dlg->FindControl(QStringLiteral("video_name"));
    if (name && name->IsVisible()) seen.videoName = name->GetText();
    auto* no = dlg->FindControl(QStringLiteral("btnNo"));
    seen.hadNo = no && no->IsVisible();
    bool yes = defaultYes_;
    if (!answers_.empty()) {
        yes = answers_.front();
        answers_.pop_front();
    }
    seen_.push_back(seen);
    auto* button = dynamic_cast<kiv::CButtonUI*>(
        dlg->FindControl(yes || !seen.hadNo ? QStringLiteral("btnYes") : QStringLiteral("btnNo")));
    ASSERT_NE(button, nullptr);
    button->Activate();
}

int MessageAnswerer::CountText(const QString& text) const {
    int n = 0;
    for (const SeenMessage& m : seen_) n += m.text == text ? 1 : 0;
    return n;
}

QString MessageText(const QString& key) {
    QString text;
    kiv::LookupText(QString::fromLatin1(kiv::kMessageSection), key, key, &text,
                    kiv::kTextBufferChars);
    return text;
}

// ---------------------------------------------------------------- window

WindowUnderTest::WindowUnderTest(kiv::CoverOptions covers, bool realLoginDialog)
    : record_(std::make_shared<DesktopRecord>()), loginRequests_(std::make_shared<int>(0)) {
    EnsureApp();
    kiv::CMainDlg::Options options;
    options.desktop = std::make_unique<RecordingDesktop>(record_);
    options.covers = std::move(covers);
    // The program's own settings (the power-off command is this home's
    // recorder), with a converter that runs at the clip's own speed and
    // short timing.
    kiv::RecodeControllerOptions recode = kiv::DefaultRecodeOptions();
    recode.job.ffmpegProgram = SlowConverter();
    recode.job.pollInterval = std::chrono::milliseconds(150);
    recode.job.launchCheckInterval = std::chrono::milliseconds(50);
    recode.job.stopGrace = std::chrono::milliseconds(500);
    recode.powerOffCommand = P().recorderCommand;
    recode.powerOffSeconds = 1;
    recode.powerOffTickMs = 20;
    options.recode = recode;
    auto requests = loginRequests_;
    if (!realLoginDialog) {
        options.runLoginDialog = [requests](kiv::CMainDlg&) {
            ++*requests;
            return kiv::LoginAccount{};
        };
    }
    dlg_ = new kiv::CMainDlg(std::move(options));
    host_ = dlg_->Create(nullptr, QString(), kiv::WS_VISIBLE);
    EXPECT_NE(host_, nullptr);
}

WindowUnderTest::~WindowUnderTest() {
    if (window()) window()->DestroyWindow();
    // The window's quit request ends the program's loop; here it must not
    // end the loops of the next test (a quit marks every later local loop
    // as done until the application's loop runs again), so run that loop once.
    QApplication::processEvents();
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QApplication::exec();
}

kiv::CMainDlg* WindowUnderTest::window() const {
    return host_ ? kiv::CMainDlg::Instance() : nullptr;
}

kiv::CControlUI* Control(kiv::CMainDlg* dlg, const QString& name) {
    return dlg ? dlg->FindControl(name) : nullptr;
}

kiv::CControlUI* ItemControl(kiv::CMainDlg* dlg, const kiv::VideoItem* item, const QString& name) {
    return dlg && item ? dlg->ItemControl(*item, name) : nullptr;
}

kiv::RecodeJob* JobOf(kiv::CMainDlg* dlg, const kiv::VideoItem* item) {
    return dlg && item ? dlg->conversions().JobOf(*item) : nullptr;
}

void Click(kiv::CControlUI* control) {
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(Shown(control)) << control->GetName().toStdString() << " is not shown";
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->rect().center());
}

void Click(kiv::CMainDlg* dlg, const QString& name) {
    kiv::CControlUI* control = Control(dlg, name);
    ASSERT_NE(control, nullptr) << name.toStdString();
    Click(control);
}

namespace {

void Drop(kiv::CMainDlg* dlg, QMimeData& mime) {
    ASSERT_NE(dlg, nullptr);
    QWidget* host = dlg->GetHWND();
    ASSERT_NE(host, nullptr);
    const QPointF at(host->width() / 2.0, host->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(host, &enter);
    ASSERT_TRUE(enter.isAccepted()) << "the window refused the drag";
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(host, &drop);
    ASSERT_TRUE(drop.isAccepted()) << "the window refused the drop";
}

}  // namespace

void DropFiles(kiv::CMainDlg* dlg, const QStringList& paths) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    Drop(dlg, mime);
}

void DropUriList(kiv::CMainDlg* dlg, const QByteArray& list) {
    QMimeData mime;
    mime.setData(QStringLiteral("text/uri-list"), list);
    Drop(dlg, mime);
}

kiv::VideoItem* ItemAtRow(kiv::CMainDlg* dlg, int index) {
    auto* list = Control(dlg, QStringLiteral("video_list"));
    if (!list || !list->AsContainer()) return nullptr;
    kiv::CControlUI* row = list->AsContainer()->GetItemAt(index);
    return row ? static_cast<kiv::VideoItem*>(row->GetTag()) : nullptr;
}

bool Shown(kiv::CControlUI* control) {
    for (kiv::CControlUI* c = control; c; c = c->GetParent())
        if (!c->IsVisible()) return false;
    return control != nullptr;
}

}  // namespace mwtest

// Under the leak checker: fontconfig keeps the font patterns it has handed
// out for the life of the process; they are not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
