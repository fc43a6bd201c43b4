#pragma once
// The main window as the recode controller sees it, kept as a table of
// control states: texts, visibility, enabled and selection per item and
// control, answers to questions from a script. It also stands in for the
// list's element builder, like the window does.

#include "convert/recode_controller.h"
#include "convert/video_item.h"
#include "convert/video_list.h"

#include <QObject>

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace kivtest {

struct ControlState {
    QString text;
    bool visible = true;
    bool enabled = true;
    int selected = 0;
    std::map<QString, QString> attributes;
};

class WindowDouble : public kiv::RecodeView, public kiv::ItemListView {
public:
    WindowDouble();

    // RecodeView
    QString WindowText(const QString& control) const override;
    void SetWindowText(const QString& control, const QString& text) override;
    void SetWindowVisible(const QString& control, bool visible) override;
    bool IsWindowChecked(const QString& control) const override;
    QString ItemText(kiv::VideoItem& item, const QString& control) const override;
    void SetItemText(kiv::VideoItem& item, const QString& control, const QString& text) override;
    bool IsItemVisible(kiv::VideoItem& item, const QString& control) const override;
    void SetItemVisible(kiv::VideoItem& item, const QString& control, bool visible) override;
    bool IsItemEnabled(kiv::VideoItem& item, const QString& control) const override;
    void SetItemEnabled(kiv::VideoItem& item, const QString& control, bool enabled) override;
    void FocusItemControl(kiv::VideoItem& item, const QString& control) override;
    int ItemSelectedIndex(kiv::VideoItem& item, const QString& control) const override;
    void SetItemAttribute(kiv::VideoItem& item, const QString& control, const QString& name,
                          const QString& value) override;
    int ShowMessage(const QString& key, int kind, bool wantNo, const QString& videoName) override;
    // Counts the dialogs; logs in as "tester" when loginSucceeds.
    bool LogInToConvert() override;
    void ShowPowerOffCountdown(kiv::PowerOffCountdown& countdown) override;
    void NotifyBatchEnded(int succeeded, int failed, int incomplete) override {
        batchEnds.push_back({succeeded, failed});
        batchIncomplete.push_back(incomplete);
    }

    // ItemListView
    QObject* BuildElement(kiv::VideoItem& item) override;
    void InsertElementAtTop(QObject*) override {}
    void RemoveElement(QObject*) override {}
    void RemoveTopElement() override {}
    void ShowEmptyFrame(bool) override {}
    void ShowCover(kiv::VideoItem&) override {}

    ControlState& Item(kiv::VideoItem& item, const QString& control);
    // Visible controls of the item's state table, in table order.
    QStringList VisibleMarks(kiv::VideoItem& item);

    kiv::RecodeController* controller = nullptr;
    std::map<QString, QString> windowTexts;
    std::map<QString, bool> windowVisible;
    bool powerOffChecked = false;
    std::vector<int> answers;           // next answers, front first; kIdYes when empty
    std::function<void()> whileAsking;  // runs while a question is open, as its event loop would
    QStringList asked;                  // keys of the questions shown
    int loginDialogs = 0;
    bool loginSucceeds = false;
    int countdownsShown = 0;
    std::vector<std::pair<int, int>> batchEnds;  // succeeded, failed
    std::vector<int> batchIncomplete;            // of each end: sources cut short
    std::function<void()> whenCountdownShown;    // runs as the countdown window opens
    QString focused;

private:
    QObject root_;
    std::map<std::pair<const kiv::VideoItem*, QString>, ControlState> items_;
};

// A script in folder that appends its arguments as one line to the log file
// and exits with exitStatus.
QStringList MakeRecorder(const QString& folder, const QString& logFile, int exitStatus = 0);
// Lines the recorder wrote so far.
QStringList RecordedLines(const QString& logFile);

}  // namespace kivtest
