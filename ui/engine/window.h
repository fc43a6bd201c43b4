#pragma once
// Windows of the skin. CWindowWnd is the window itself (create, show, modal
// loop, close, messages through a MessagePort); WindowImplBase loads its
// layout from the skin, routes notifications and the default keys.
//
// A window object is not a QWidget: it owns a top-level widget (GetHWND())
// from Create until DestroyWindow, so "the window no longer exists" is a
// state the object can be asked about, and an object may delete itself in
// OnFinalMessage as Windows code expects.

#include "ui/engine/paint_manager.h"
#include "ui/engine/ui_defs.h"

#include <QPoint>
#include <QRect>
#include <QString>

#include <memory>

class QWidget;
class QEventLoop;

namespace kiv {

class CControlUI;
class WindowHost;

class CWindowWnd {
public:
    CWindowWnd();
    virtual ~CWindowWnd();
    CWindowWnd(const CWindowWnd&) = delete;
    CWindowWnd& operator=(const CWindowWnd&) = delete;

    // Creates the top-level widget, owned by (and kept above) parent when
    // given, then runs OnCreate. Styles are the WS_* values of ui_defs.h: the
    // window never gets a system caption; WS_VISIBLE shows it at once.
    // Returns the widget, or null when OnCreate failed.
    QWidget* Create(QWidget* parent, const QString& caption, std::uint32_t style = 0,
                    std::uint32_t exStyle = 0, const QRect& rc = QRect());
    // The window's widget; null before Create and after it was destroyed.
    QWidget* GetHWND() const;
    bool IsWindow() const { return GetHWND() != nullptr; }

    void ShowWindow(bool show = true, bool takeFocus = true);
    // Shows the window application-modal and runs a local loop until the
    // window is destroyed; returns the code given to Close (-1 without a window).
    // The object may already be deleted when this returns (OnFinalMessage).
    int ShowModal();
    // Asks the window to close (a queued WM_CLOSE carrying the code).
    void Close(int code = 1);
    // Destroys at once: OnDestroy, the widget goes, a modal loop ends, then OnFinalMessage.
    void DestroyWindow();
    // Centres over the owner (the work area without one), kept inside the work
    // area; the left and top edges win when the window is larger.
    void CenterWindow();
    static QPoint CenterPosition(const QSize& window, const QRect& owner, const QRect& workArea);
    // The available area of the screen the window is on (test hook: SetWorkArea).
    QRect GetWorkArea() const;
    static void SetWorkAreaForTesting(const QRect& rc);  // empty rect = the screen's
    void ResizeClient(int cx, int cy);                   // 100 % pixels
    QPoint ClientToScreen(const QPoint& pt) const;
    QRect GetClientRect() const;  // client coordinates: the root control's area

    // Messages (window thread or any other through port()).
    std::shared_ptr<MessagePort> port() const { return port_; }
    LRESULT SendMessage(unsigned msg, WPARAM wParam = 0, LPARAM lParam = 0);
    void PostMessage(unsigned msg, WPARAM wParam = 0, LPARAM lParam = 0);
    // Posts WM_MENU_CLICK with the record, which the message owns.
    void PostMenuClick(MenuClickRecord record);

    // Drop shadow around a window without system caption (set before Create).
    void EnableShadow(bool enable) { shadow_ = enable; }
    bool IsShadowEnabled() const { return shadow_; }
    // Fades the window in or out over ms (out: hide=true). Waits until done.
    void FadeInOut(int ms, bool hide);

    // The innermost window running ShowModal, or null (tests answer dialogs with it).
    static CWindowWnd* GetModalWindow();
    // The window object of a widget made by Create, or null.
    static CWindowWnd* FromWidget(QWidget* widget);

    // Every message reaching the window passes here first.
    virtual LRESULT HandleMessage(unsigned msg, WPARAM wParam, LPARAM lParam);
    // Delivers a message the way the port does (records a WM_CLOSE's code first).
    LRESULT Dispatch(unsigned msg, WPARAM wParam, LPARAM lParam);

protected:
    virtual QString GetWindowClassName() const { return QStringLiteral("SkinWindow"); }
    // Qt flags of the top-level widget (a menu makes it a pop-up).
    virtual bool IsPopup() const { return false; }
    // Called once the widget exists: build the content. Non-zero fails Create.
    virtual LRESULT OnCreateWindow() { return 0; }
    // After the widget is gone; the object may delete itself here.
    virtual void OnFinalMessage() {}
    // Just before the window shows for the first time.
    virtual void OnFirstShow() {}
    // Puts the root control into the window and sizes the window from the
    // layout's window attributes.
    bool AttachRoot(CControlUI* root);

    CPaintManagerUI m_pm;

private:
    friend class WindowHost;
    // The widget was deleted under the window (its Qt parent went first).
    void HostDestroyed();
    void DestroyChildWindows();
    void TearDown(bool hostDying);
    class PortHandler;
    std::unique_ptr<PortHandler> portHandler_;
    std::shared_ptr<MessagePort> port_;
    WindowHost* host_ = nullptr;
    bool shadow_ = false;
    bool shownOnce_ = false;
    bool destroying_ = false;
    bool fadingOut_ = false;
    int closeCode_ = 1;
    int* modalResult_ = nullptr;
    bool* modalDone_ = nullptr;
    QEventLoop* modalLoop_ = nullptr;
};

class WindowImplBase : public CWindowWnd,
                       public MessageHandler,
                       public INotifyUI,
                       public IDialogBuilderCallback {
public:
    WindowImplBase() = default;

    // The layout file of the skin ("dlg_about.xml").
    virtual QString GetSkinFile() = 0;
    // A folder prefix for the layout inside the skin; empty by default.
    virtual QString GetSkinFolder() { return QString(); }
    QString GetWindowClassName() const override { return QStringLiteral("SkinWindow"); }

    CPaintManagerUI* GetPaintManager() { return &m_pm; }
    CControlUI* FindControl(const QString& name) const { return m_pm.FindControl(name); }
    template <class T>
    T* FindControl(const QString& name) const {
        return dynamic_cast<T*>(m_pm.FindControl(name));
    }

    // Notification dispatch: "click" -> OnClick; the rest is the window's.
    void Notify(TNotifyUI& msg) override;
    virtual void OnClick(TNotifyUI& msg);
    // Custom messages (1145 ...) and those the switch below leaves.
    LRESULT HandleCustomMessage(unsigned msg, WPARAM wParam, LPARAM lParam,
                                bool& bHandled) override;
    // Controls for tags the engine does not know.
    CControlUI* CreateControl(const QString& tagName) override;

    LRESULT HandleMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override;

protected:
    // Called after the layout was attached (the window's own initialisation).
    virtual void Init() {}
    virtual LRESULT OnCreate(unsigned msg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    // Unhandled: the window is destroyed.
    virtual LRESULT OnClose(unsigned msg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    virtual LRESULT OnDestroy(unsigned msg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    // wParam the SC_* command. Unhandled: the default action (SC_CLOSE closes).
    virtual LRESULT OnSysCommand(unsigned msg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    // wParam the key (VK_* or the Qt key). Reached when ResponseDefaultKeyEvent returned 0.
    virtual LRESULT OnKeyDown(unsigned msg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    // Escape closes with code 1 here; return non-zero when the key was taken.
    virtual LRESULT ResponseDefaultKeyEvent(WPARAM key);

    LRESULT OnCreateWindow() override;
    void OnFirstShow() override;
};

}  // namespace kiv
