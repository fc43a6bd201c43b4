#pragma once
// The frame base of the main window: flags that change how closing, Escape
// and showing behave, parent and child frames, the process-wide list of
// top-level frames, pop-up menus and the DPI test.

#include "ui/engine/ui_engine.h"

#include <QPoint>
#include <QString>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace kiv {

// Frame flags.
constexpr std::uint32_t FRAME_IGNORE_SC_CLOSE = 0x1;     // the system-menu Close is ignored
constexpr std::uint32_t FRAME_NO_ESCAPE_CLOSE = 0x2;     // Escape does not close
constexpr std::uint32_t FRAME_MODAL = 0x4;               // showing disables the parent frame
constexpr std::uint32_t FRAME_BUILDS_ROOT = 0x8;         // CreateRootControl builds the root
constexpr std::uint32_t FRAME_IGNORE_SYSCOMMAND = 0x10;  // every system command is ignored
constexpr std::uint32_t FRAME_CENTER_ON_SHOW = 0x20;     // centred whenever shown
constexpr std::uint32_t FRAME_INITIAL_FLAGS = 0x24;

// Window classes of the program's windows.
inline const QString kMainWindowClass = QStringLiteral("KIVVideoConvertWindowClass");
inline const QString kDialogWindowClass = QStringLiteral("KIVVideoConvertDialogClass");
constexpr std::uint32_t kWindowClassStyle = 0x80B;

class CBaseFrame : public WindowImplBase {
public:
    CBaseFrame();
    ~CBaseFrame() override;

    QString GetWindowClassName() const override { return kMainWindowClass; }
    std::uint32_t GetClassStyle() const { return kWindowClassStyle; }
    QString GetSkinFolder() override;

    // ---- own operations ----
    virtual CControlUI* CreateRootControl() { return nullptr; }
    virtual void OnWindowInit();
    bool IsInitDone() const { return initDone_ != 0; }
    // Destroys any open pop-up menu and ends the message loop with 0.
    virtual void OnExitApp();
    virtual void SendNotifyTo(CControlUI* control, const QString& type);
    virtual void SendNotifyToName(const QString& name, const QString& type);
    virtual CControlUI* FindSubControlByName(CControlUI* parent, const QString& name);
    // Selects page index of the tab layout tabName (through the sliding tab when animated).
    virtual void SelectTab(int index, const QString& tabName, bool animated);
    virtual int GetTabSelection(const QString& tabName);
    // Sets text (or with an attribute name, that attribute) of a named sub-control.
    virtual bool ApplyToSubControl(CControlUI* parent, const QString& name, const QString& value);
    // Opens a menu layout at point (screen; null = the cursor). alignment 0 shifts
    // left by half the menu offset, 2 by the whole offset.
    virtual void ShowPopupMenu(const QString& menuFile, const QPoint* point, int alignment);
    CMenuWnd* GetPopupMenu() const { return popupMenu_.get(); }
    MenuCheckMap& GetMenuCheckMap() { return menuCheckMap_; }
    void SetMenuOffset(int offset) { menuOffset_ = offset; }
    int GetMenuOffset() const { return menuOffset_; }

    virtual void MoveWindowTo(int x, int y, int cx, int cy);
    virtual bool IsTopMost() const;
    virtual void SetTopMost(bool on);
    virtual void BringToFront();
    // Centres over the owner (the work area without one), kept inside the work area.
    virtual void CenterWindow();
    virtual bool ShowFrame(bool show);
    virtual void OnShowWindow(bool shown);
    virtual void CloseFrame(int code);
    // Main monitor DPI above 167, read once per process.
    virtual bool IsHighDpi() const;
    virtual void DestroyFrame();
    // Takes ownership; the old callback is deleted.
    virtual void SetBuilderCallback(IDialogBuilderCallback* callback);

    std::uint32_t AddFlags(std::uint32_t bits);
    std::uint32_t RemoveFlags(std::uint32_t bits);
    std::uint32_t GetFlags() const { return flags_; }
    bool HasFlags(std::uint32_t bits) const { return (flags_ & bits) != 0; }
    CDialogBuilder& GetDialogBuilder() { return builder_; }
    virtual bool UsesExistenceTest() const = 0;
    virtual bool IsMainFrame() const { return false; }

    // The frame tree and the top-level list (frame_tree.cpp).
    CBaseFrame* GetParentFrame() const { return parentFrame_; }
    void SetParentFrame(CBaseFrame* frame, bool add);
    void DetachFromParent();
    void AddChildFrame(CBaseFrame* child, bool setParent);
    void RemoveChildFrame(CBaseFrame* child);
    int IndexOfChildFrame(CBaseFrame* child) const;
    const std::vector<CBaseFrame*>& GetChildFrames() const { return children_; }
    void CloseChildFrames();
    void CloseVisibleChildren();
    void BroadcastToChildren(unsigned msg, WPARAM wParam, LPARAM lParam);
    virtual bool FilterChildMessage(unsigned msg, WPARAM wParam, LPARAM lParam);
    CBaseFrame* GetFrameToActivate() const { return activateAfterClose_; }
    const std::vector<std::pair<QWidget*, bool>>& GetAncestorWindows() const { return ancestors_; }

    static void AddTopLevelFrame(CBaseFrame* frame);
    static void RemoveTopLevelFrame(CBaseFrame* frame, bool close);
    static const std::vector<CBaseFrame*>& TopLevelFrames();

    virtual void OnSysMenuClick(TNotifyUI&) {}
    virtual void OnSelectChanged(TNotifyUI&) {}
    virtual void OnItemSelect(TNotifyUI&) {}

    // ---- overrides of the window ----
    void Notify(TNotifyUI& msg) override;
    void OnClick(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(unsigned msg, WPARAM wParam, LPARAM lParam,
                                bool& bHandled) override;
    // Escape closes with code 1 unless FRAME_NO_ESCAPE_CLOSE; counted as handled either way.
    LRESULT ResponseDefaultKeyEvent(WPARAM key) override;

protected:
    LRESULT OnCreate(unsigned msg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    LRESULT OnClose(unsigned msg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    LRESULT OnDestroy(unsigned msg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    LRESULT OnSysCommand(unsigned msg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    LRESULT OnKeyDown(unsigned msg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    // Base handling only: a frame that frees itself does it in its own override.
    void OnFinalMessage() override;
    // Whether the frame counts as alive for ShowFrame and friends.
    virtual bool IsAlive() const = 0;
    void SetFrameToActivate(CBaseFrame* frame) { activateAfterClose_ = frame; }

private:
    void ReenableParent();
    // Out of the top-level list and of its parent's children; the children lose their parent.
    void UnlinkFromTree();

    std::unique_ptr<CMenuWnd> popupMenu_;
    MenuCheckMap menuCheckMap_;
    CDialogBuilder builder_;
    std::unique_ptr<IDialogBuilderCallback> builderCallback_;
    std::uint32_t flags_ = FRAME_INITIAL_FLAGS;
    int menuOffset_ = 0;
    CBaseFrame* activateAfterClose_ = nullptr;
    CBaseFrame* parentFrame_ = nullptr;
    std::vector<CBaseFrame*> children_;
    int initDone_ = 0;
    std::vector<std::pair<QWidget*, bool>> ancestors_;
};

// MyBaseFrame<1>: alive while its window exists. MyBaseFrame<0> (alive while
// visible) is not used by any window and is not built.
template <int UsesExistence>
class MyBaseFrame;

template <>
class MyBaseFrame<1> : public CBaseFrame {
public:
    explicit MyBaseFrame(int tag = 0) : tag_(tag) {}
    bool UsesExistenceTest() const override { return true; }
    void SetTag(int tag) { tag_ = tag; }
    int GetFrameTag() const { return tag_; }
    // Centre, bring to front, then run modally.
    int ShowFrameModal();

protected:
    bool IsAlive() const override { return IsWindow(); }

private:
    int tag_;
};

}  // namespace kiv
