#pragma once
// A plain skin window for the tests: opens a layout by name and records
// every notification and custom message it receives.

#include "ui/engine/ui_engine.h"

#include <QStringList>

#include <vector>

namespace uitest {

class TestWindow : public kiv::WindowImplBase {
public:
    explicit TestWindow(QString file) : file_(std::move(file)) {}
    QString GetSkinFile() override { return file_; }

    void Notify(kiv::TNotifyUI& msg) override {
        notes.push_back(msg.sType + QLatin1Char(':') + msg.senderName());
        if (msg.sType == QLatin1String("itemselect")) lastItemSelect = static_cast<int>(msg.wParam);
        if (msg.sType == QLatin1String("click") && closeOnClick.contains(msg.senderName()))
            Close(closeOnClick.indexOf(msg.senderName()) + 10);
        kiv::WindowImplBase::Notify(msg);
    }
    kiv::LRESULT HandleCustomMessage(unsigned msg, kiv::WPARAM wParam, kiv::LPARAM lParam,
                                     bool& handled) override {
        if (msg == kiv::WM_MENU_CLICK) {
            const auto* record = reinterpret_cast<const kiv::MenuClickRecord*>(wParam);
            menuClicks << record->szName;
            handled = true;
            return 0;
        }
        if (msg >= kiv::WM_USER) {
            custom.push_back({msg, wParam, lParam});
            handled = true;
            return 42;
        }
        return kiv::WindowImplBase::HandleCustomMessage(msg, wParam, lParam, handled);
    }
    bool hasNote(const QString& n) const {
        return std::find(notes.begin(), notes.end(), n) != notes.end();
    }

    struct Message {
        unsigned msg;
        kiv::WPARAM wParam;
        kiv::LPARAM lParam;
    };
    std::vector<QString> notes;
    std::vector<Message> custom;
    QStringList menuClicks;
    QStringList closeOnClick;  // a click on entry i closes with code 10 + i
    int lastItemSelect = -2;

private:
    QString file_;
};

}  // namespace uitest
