#pragma once
// Drives the real main window on the offscreen platform: one application and
// one temporary home per test program, the skin archive and the language
// table of the build, a desktop that records instead of opening anything,
// real drops, clicks by control name, and message dialogs answered by the
// test through their own buttons.

#include "mainwnd/main_dlg.h"
#include "tests/support/clips.h"
#include "tests/support/run_until.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace mwtest {

// Sets up the process once: application, temporary home (with a recorder in
// place of the power-off command), skin archive, language table.
void EnsureApp();
QString HomePath();
// The file the power-off recorder appends a line to each time it runs.
QString PowerOffLog();
// A throttled converter: the real ffmpeg reading its input at its own speed,
// so a two-second clip takes about two seconds and progress can be watched.
QString SlowConverter();

// A clip of the given length and size (the other facts as MakeClip's default).
kivtest::ClipSpec Seconds(double seconds, int width = 160, int height = 120);

// Processes events until pred holds or timeoutMs passed; returns pred().
using kivtest::RunUntil;

// Records what the window asks of the desktop; the open-file dialog and the
// folder browser answer with what the test put in.
struct DesktopRecord {
    std::deque<QStringList> fileChoices;
    std::deque<QString> folderChoices;
    QStringList folderStarts;  // where each folder browser was opened
    QStringList urls, openedPaths, shownFiles;
    bool refuseOpens = false;  // true: every open reports that nothing opened it
};

class RecordingDesktop : public kiv::DesktopActions {
public:
    explicit RecordingDesktop(std::shared_ptr<DesktopRecord> record) : r_(std::move(record)) {}
    QStringList ChooseVideoFiles(QWidget*) override;
    QString ChooseFolder(QWidget*, const QString& startFolder) override;
    bool OpenUrl(const QString& url) override;
    bool OpenLocalPath(const QString& path) override;
    bool ShowInFileManager(const QString& filePath) override;

private:
    std::shared_ptr<DesktopRecord> r_;
};

// The test home's services.ini: the power-off and installer recorders, and
// the statistics and update hosts at servicesUrl (empty: a closed port).
QString TestServicesIni(const QString& servicesUrl = QString());

// A message dialog as the test saw it.
struct SeenMessage {
    QString text;       // the text shown
    QString videoName;  // the name line, empty when hidden
    bool hadNo = false;
    bool textFits = false;  // the whole text wraps into the room its control has
};

// Answers every message dialog that opens while it lives, with the queued
// answers first (true: "btnYes") and then the default.
class MessageAnswerer {
public:
    explicit MessageAnswerer(bool defaultYes = true);
    ~MessageAnswerer();
    void Queue(bool yes) { answers_.push_back(yes); }
    const std::vector<SeenMessage>& seen() const { return seen_; }
    int CountText(const QString& text) const;
    void Clear() { seen_.clear(); }

private:
    void Poll();
    QTimer timer_;
    std::deque<bool> answers_;
    bool defaultYes_;
    std::vector<SeenMessage> seen_;
};

// The text the message dialog shows for a key.
QString MessageText(const QString& key);

// A main window made the way the program makes it, with the recording
// desktop and short job timing. It deletes itself when closed; window()
// is then null. Covers come from the program's own converter unless the
// test names another.
class WindowUnderTest {
public:
    // realLoginDialog: the program's own login dialog; otherwise a login
    // request is only counted.
    explicit WindowUnderTest(kiv::CoverOptions covers = {}, bool realLoginDialog = false);
    ~WindowUnderTest();
    kiv::CMainDlg* window() const;
    kiv::CMainDlg* operator->() const { return window(); }
    DesktopRecord& desktop() { return *record_; }
    int loginRequests() const { return *loginRequests_; }

private:
    std::shared_ptr<DesktopRecord> record_;
    std::shared_ptr<int> loginRequests_;
    QPointer<QWidget> host_;
    kiv::CMainDlg* dlg_ = nullptr;
};

// Controls by name.
kiv::CControlUI* Control(kiv::CMainDlg* dlg, const QString& name);
kiv::CControlUI* ItemControl(kiv::CMainDlg* dlg, const kiv::VideoItem* item, const QString& name);
// The item's conversion job in the window; null without a window or a job.
kiv::RecodeJob* JobOf(kiv::CMainDlg* dlg, const kiv::VideoItem* item);
// A left click with the mouse on a shown control.
void Click(kiv::CControlUI* control);
void Click(kiv::CMainDlg* dlg, const QString& name);
// A real drop of local files on the window, in order.
void DropFiles(kiv::CMainDlg* dlg, const QStringList& paths);
// A real drop of a text/uri-list as a file manager writes it, byte for byte.
void DropUriList(kiv::CMainDlg* dlg, const QByteArray& list);
// The item of the element at screen position index (0 = top).
kiv::VideoItem* ItemAtRow(kiv::CMainDlg* dlg, int index);
// Shown means visible itself and in all its parents.
bool Shown(kiv::CControlUI* control);

}  // namespace mwtest

// Readable QString values in test failures.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE
