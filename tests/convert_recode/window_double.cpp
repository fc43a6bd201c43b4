#include "window_double.h"

#include "base/app_globals.h"
#include "convert/item_state.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace kivtest {

WindowDouble::WindowDouble() = default;

QString WindowDouble::WindowText(const QString& control) const {
    auto it = windowTexts.find(control);
    return it == windowTexts.end() ? QString() : it->second;
}

void WindowDouble::SetWindowText(const QString& control, const QString& text) {
    windowTexts[control] = text;
}

void WindowDouble::SetWindowVisible(const QString& control, bool visible) {
    windowVisible[control] = visible;
}

bool WindowDouble::IsWindowChecked(const QString& control) const {
    return control == "ckb_poweroff" && powerOffChecked;
}

ControlState& WindowDouble::Item(kiv::VideoItem& item, const QString& control) {
    auto key = std::make_pair(static_cast<const kiv::VideoItem*>(&item), control);
    auto it = items_.find(key);
    if (it == items_.end()) {
        ADD_FAILURE() << "no control " << control.toStdString() << " on the item";
        return items_[key];
    }
    return it->second;
}

QString WindowDouble::ItemText(kiv::VideoItem& item, const QString& control) const {
    return const_cast<WindowDouble*>(this)->Item(item, control).text;
}
void WindowDouble::SetItemText(kiv::VideoItem& item, const QString& control, const QString& text) {
    Item(item, control).text = text;
}
bool WindowDouble::IsItemVisible(kiv::VideoItem& item, const QString& control) const {
    return const_cast<WindowDouble*>(this)->Item(item, control).visible;
}
void WindowDouble::SetItemVisible(kiv::VideoItem& item, const QString& control, bool visible) {
    Item(item, control).visible = visible;
}
bool WindowDouble::IsItemEnabled(kiv::VideoItem& item, const QString& control) const {
    return const_cast<WindowDouble*>(this)->Item(item, control).enabled;
}
void WindowDouble::SetItemEnabled(kiv::VideoItem& item, const QString& control, bool enabled) {
    Item(item, control).enabled = enabled;
}
void WindowDouble::FocusItemControl(kiv::VideoItem& item, const QString& control) {
    Item(item, control);
    focused = control;
}
int WindowDouble::ItemSelectedIndex(kiv::VideoItem& item, const QString& control) const {
    return const_cast<WindowDouble*>(this)->Item(item, control).selected;
}
void WindowDouble::SetItemAttribute(kiv::VideoItem& item, const QString& control,
                                    const QString& name, const QString& value) {
    Item(item, control).attributes[name] = value;
}

bool WindowDouble::LogInToConvert() {
    ++loginDialogs;
    if (loginSucceeds) kiv::CAppGlobals::Instance().SetLogin("tester", "tester", QString(), 1);
    return loginSucceeds;
}

int WindowDouble::ShowMessage(const QString& key, int, bool, const QString&) {
    asked << key;
    if (whileAsking) whileAsking();
    if (answers.empty()) return kiv::kIdYes;
    const int answer = answers.front();
    answers.erase(answers.begin());
    return answer;
}

void WindowDouble::ShowPowerOffCountdown(kiv::PowerOffCountdown& countdown) {
    EXPECT_TRUE(countdown.isRunning());
    ++countdownsShown;
    if (whenCountdownShown) whenCountdownShown();
}

QObject* WindowDouble::BuildElement(kiv::VideoItem& item) {
    // The element as the layout makes it, with the texts the list fills in.
    struct Initial {
        const char* name;
        bool visible;
        bool enabled;
    };
    const Initial controls[] = {
        {"btn_re_recode", true, true},          {"btn_del_video", true, true},
        {"btn_stop_recode", false, true},       {"pic_recode_progress", false, true},
        {"recode_success", false, true},        {"btn_recode_fail", false, true},
        {"btn_open_video_folder", false, true}, {"edit_new_video_name", true, false},
        {"video_size_new", true, true},         {"recode_time_left", true, true},
        {"recode_reason", false, true},         {"target_facts", true, true},
    };
    for (const Initial& c : controls) {
        ControlState& s = items_[{&item, c.name}];
        s.visible = c.visible;
        s.enabled = c.enabled;
    }
    const QString format = kiv::OutputFormatName(controller ? controller->formatIndex() : 0);
    const QString preset =
        kiv::OutputResolutionText(controller ? controller->resolutionIndex() : 0);
    for (const auto& [name, text] : kiv::ElementTexts(item, format, preset))
        items_[{&item, name}].text = text;
    return new QObject(&root_);
}

QStringList WindowDouble::VisibleMarks(kiv::VideoItem& item) {
    // The buttons and marks; the reason line has its own checks.
    QStringList out;
    for (int c = 0; c < kiv::kReason; ++c) {
        const QString& name = kiv::ItemControlNames()[c];
        if (Item(item, name).visible) out << name;
    }
    return out;
}

QStringList MakeRecorder(const QString& folder, const QString& logFile, int exitStatus) {
    QDir().mkpath(folder);
    const QString script = QDir(folder).filePath(QString("record-power-off-%1.sh").arg(exitStatus));
    QFile f(script);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write("#!/bin/sh\necho \"power-off $*\" >> \"" + QFile::encodeName(logFile) +
                "\"\nexit " + QByteArray::number(exitStatus) + "\n");
        f.close();
    }
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return {script, "--now"};
}

QStringList RecordedLines(const QString& logFile) {
    QFile f(logFile);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

}  // namespace kivtest
