// Every dialog of the program holds its owner while it is open: the owner's
// close (the window manager's, Alt+F4, the caption's ×), its clicks and its
// keys do nothing but bring the dialog to the front, and the owner is the
// same afterwards. Clicks and keys go in through the window system, as a
// user's do, so the toolkit's modality is what is tested.

#include "convert/power_off.h"
#include "convert/power_off_dlg.h"
#include "convert/video_item.h"
#include "mainwnd/new_reg_dlg.h"
#include "mainwnd/update_presenter.h"
#include "ui/about_dlg.h"
#include "ui/engine/ui_engine.h"
#include "ui/message_dlg.h"
#include "ui/web_browser_dlg.h"
#include "window_harness.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace mwtest;

// The innermost dialog open now: one of ours, or one of the toolkit's.
QWidget* TopDialog(QWidget* owner) {
    if (kiv::CWindowWnd* w = kiv::CWindowWnd::GetModalWindow())
        if (w->GetHWND() && w->GetHWND()->isVisible()) return w->GetHWND();
    QWidget* modal = QApplication::activeModalWidget();
    return modal && modal != owner && modal->isVisible() ? modal : nullptr;
}

// Ends the innermost dialog the way its own cancel does.
void Dismiss(QWidget* dialog) {
    if (auto* d = qobject_cast<QDialog*>(dialog)) {
        d->reject();
        return;
    }
    if (kiv::CWindowWnd* w = kiv::CWindowWnd::FromWidget(dialog)) w->Close(kiv::IDNO);
}

// A click at the centre of a control, through the window system.
void ClickThroughWindow(QWidget* owner, kiv::CControlUI* control) {
    ASSERT_NE(control, nullptr);
    const QPoint at = control->mapTo(owner, control->rect().center());
    QTest::mouseClick(owner->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
}

struct DialogCase {
    const char* what;
    std::function<void(kiv::CMainDlg*)> open;  // runs the dialog (returns when it closed)
};

TEST(ModalDialogs, TheOwnerTakesNoInputWhileADialogIsOpen) {
    EnsureApp();
    WindowUnderTest w;
    kiv::CMainDlg* dlg = w.window();
    ASSERT_NE(dlg, nullptr);
    QDir().mkpath(HomePath() + "/modal");
    const QString clip = HomePath() + "/modal/clip.mp4";
    ASSERT_TRUE(kivtest::MakeClip(clip, Seconds(1.0)));
    DropFiles(dlg, {clip});
    ASSERT_TRUE(RunUntil([&] { return dlg->videoList().items().size() == 1; }));
    kiv::VideoItem* item = dlg->videoList().items().front().get();
    QWidget* owner = dlg->GetHWND();
    ASSERT_NE(owner, nullptr);

    kiv::PowerOffCountdown countdown({"/bin/true"}, 600, 1000);
    const DialogCase cases[] = {
        {"the clear-list question", [](kiv::CMainDlg* d) { Click(d, "btn_clear_list"); }},
        {"the remove question",
         [item](kiv::CMainDlg* d) { Click(ItemControl(d, item, "btn_del_video")); }},
        {"a rename refusal",
         [item](kiv::CMainDlg* d) {
             d->conversions().ToggleRename(*item);
             ItemControl(d, item, "edit_new_video_name")->SetText(QString());
             d->conversions().LeaveNameEdit(*item);
         }},
        {"the overwrite question",
         [](kiv::CMainDlg* d) {
             kiv::ShowMessage(d->GetHWND(), "OutputExist", kiv::kMessageKindQuestion, true, "x");
         }},
        {"the update question",
         [](kiv::CMainDlg* d) {
             kiv::UpdatePresenter(d->GetHWND()).AskToInstall("1.2.3", "修复了若干问题");
         }},
        {"the about dialog", [](kiv::CMainDlg* d) { kiv::CAboutDlg::Run(d->GetHWND()); }},
        {"the login dialog", [](kiv::CMainDlg* d) { kiv::CNewRegDlg::Run(d->GetHWND()); }},
        {"the browser window",
         [](kiv::CMainDlg* d) {
             kiv::CWebBrowserDlg::Run(d->GetHWND(), "http://127.0.0.1:9/", "page", "page");
         }},
        {"the power-off countdown",
         [&countdown](kiv::CMainDlg* d) {
             countdown.Start();
             QPointer<QWidget> shown = kiv::ShowPowerOffDialog(countdown, d->GetHWND());
             RunUntil([&] { return !shown; }, 60000);
         }},
        {"the open-file dialog",
         [](kiv::CMainDlg* d) { kiv::DesktopActions().ChooseVideoFiles(d->GetHWND()); }},
        {"the folder browser",
         [](kiv::CMainDlg* d) { kiv::DesktopActions().ChooseFolder(d->GetHWND(), HomePath()); }},
    };
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect ownerGeometry = owner->geometry();
        int checked = 0;
        bool busy = false;
        // The dialog runs its own loop: the checks run from inside it.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* dialog = TopDialog(owner);
            if (!dialog || busy) return;
            busy = true;
            ++checked;
            EXPECT_TRUE(dialog->windowHandle() &&
                        dialog->windowHandle()->transientParent() == owner->windowHandle())
                << "the window manager would not keep it above its owner";
            // The window manager's close and Alt+F4 arrive as a close event.
            QCloseEvent close;
            QApplication::sendEvent(owner, &close);
            ClickThroughWindow(owner, Control(dlg, "btnClose"));
            ClickThroughWindow(owner, Control(dlg, "btn_clear_list"));
            ClickThroughWindow(owner, Control(dlg, "btn_addfile01"));
            QTest::keyClick(owner->windowHandle(), Qt::Key_Escape);
            QTest::keyClick(owner->windowHandle(), Qt::Key_F4, Qt::AltModifier);
            QTest::qWait(50);

            EXPECT_EQ(kiv::CMainDlg::Instance(), dlg) << "the owner went";
            EXPECT_TRUE(owner->isVisible());
            EXPECT_EQ(owner->geometry(), ownerGeometry);
            EXPECT_EQ(dlg->videoList().items().size(), 1u);
            EXPECT_EQ(TopDialog(owner), dialog) << "another window came in front";
            EXPECT_EQ(QApplication::activeModalWidget(), dialog);
            EXPECT_TRUE(dialog->isVisible());
            Dismiss(dialog);
            busy = false;
        });
        poll.start(20);
        c.open(dlg);  // returns once every dialog it opened was dismissed
        poll.stop();
        EXPECT_GE(checked, 1) << "no dialog opened";
        EXPECT_EQ(TopDialog(owner), nullptr);
    }
    EXPECT_EQ(dlg->videoList().items().size(), 1u);
    EXPECT_FALSE(countdown.isRunning());
}

// Destroying a window with dialogs open ends each dialog once, before the
// window, with its answer as "no"; nothing of it is left behind.
TEST(ModalDialogs, DestroyingTheOwnerEndsItsDialogsFirst) {
    EnsureApp();
    auto w = std::make_unique<WindowUnderTest>();
    kiv::CMainDlg* dlg = w->window();
    ASSERT_NE(dlg, nullptr);
    int answer = 0;
    bool seen = false;
    QPointer<QWidget> dialog;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (seen || !(dialog = TopDialog(dlg->GetHWND()))) return;
        seen = true;
        // Something other than the user (the program ending) takes the
        // window away while its question is open.
        dlg->DestroyWindow();
    });
    poll.start(20);
    answer = kiv::ShowMessage(dlg->GetHWND(), "ClearVideo", kiv::kMessageKindQuestion, true);
    poll.stop();
    ASSERT_TRUE(seen);
    EXPECT_EQ(answer, kiv::IDNO);
    EXPECT_TRUE(RunUntil([&] { return !dialog; })) << "the dialog's widget outlived its owner";
    EXPECT_EQ(kiv::CWindowWnd::GetModalWindow(), nullptr);
    EXPECT_EQ(w->window(), nullptr);
}

// The rename of one item left empty, then the next item's rename: the
// refusal holds the window and is answered, the empty name is not taken,
// and the next rename, ended with Enter, is.
TEST(ModalDialogs, ARenameAfterARefusalIsTaken) {
    EnsureApp();
    WindowUnderTest w;
    kiv::CMainDlg* dlg = w.window();
    ASSERT_NE(dlg, nullptr);
    QStringList clips;
    QDir().mkpath(HomePath() + "/rename_refusal");
    // Lengths differ: the list takes two copies of one video for one.
    for (const char* name : {"first", "second"}) {
        clips << HomePath() + "/rename_refusal/" + name + ".mp4";
        ASSERT_TRUE(kivtest::MakeClip(clips.back(), Seconds(1.0 + 0.4 * (clips.size() - 1))));
    }
    DropFiles(dlg, clips);
    ASSERT_TRUE(RunUntil([&] { return dlg->videoList().items().size() == 2; }));
    kiv::VideoItem* top = ItemAtRow(dlg, 0);
    kiv::VideoItem* next = ItemAtRow(dlg, 1);
    ASSERT_TRUE(top && next);
    const QString topName = top->newName;

    QStringList refusals;
    bool blockedOwner = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* msg = dynamic_cast<kiv::CMessageDlg*>(kiv::CWindowWnd::GetModalWindow());
        if (!msg || !msg->IsWindow()) return;
        refusals << msg->FindControl("context")->GetText();
        blockedOwner =
            QApplication::activeModalWidget() == msg->GetHWND() &&
            msg->GetHWND()->windowHandle()->transientParent() == dlg->GetHWND()->windowHandle();
        msg->Close(kiv::IDNO);
    });
    poll.start(20);

    auto* topEdit = dynamic_cast<kiv::CEditUI*>(ItemControl(dlg, top, "edit_new_video_name"));
    auto* nextEdit = dynamic_cast<kiv::CEditUI*>(ItemControl(dlg, next, "edit_new_video_name"));
    ASSERT_TRUE(topEdit && nextEdit);
    Click(ItemControl(dlg, top, "btn_video_rename"));
    ASSERT_TRUE(topEdit->IsEnabled());
    QTest::keyClick(topEdit->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(topEdit->lineEdit(), Qt::Key_Delete);
    Click(dlg, "video_list");
    Click(ItemControl(dlg, next, "btn_video_rename"));
    ASSERT_TRUE(RunUntil([&] { return !refusals.isEmpty(); }));
    EXPECT_EQ(refusals, QStringList{MessageText("NameIsEmpty")});
    EXPECT_TRUE(blockedOwner) << "the refusal did not hold the window";
    EXPECT_EQ(top->newName, topName);
    EXPECT_EQ(topEdit->GetText(), topName);

    // The next rename works as if nothing had happened.
    if (!nextEdit->IsEnabled()) Click(ItemControl(dlg, next, "btn_video_rename"));
    ASSERT_TRUE(nextEdit->IsEnabled());
    nextEdit->lineEdit()->selectAll();
    QTest::keyClicks(nextEdit->lineEdit(), "renamed after refusal");
    QTest::keyClick(nextEdit->lineEdit(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(next->newName, "renamed after refusal");
    EXPECT_FALSE(nextEdit->IsEnabled());
    EXPECT_EQ(refusals.size(), 1);
}

}  // namespace
