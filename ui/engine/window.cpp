/*
 * Runs skin windows from creation to teardown. Create builds a WindowHost widget and a fresh
 * MessagePort, then runs OnCreateWindow; messages sent or posted through the port reach Dispatch,
 * which records a WM_CLOSE code before the virtual HandleMessage. An unhandled WM_CLOSE calls
 * DestroyWindow, whose teardown ends owned windows first, sends WM_DESTROY, lets the widget go,
 * ends a running ShowModal loop with the recorded code and finally calls OnFinalMessage.
 * WindowImplBase builds its layout during creation and routes close, destroy, system-command and
 * key messages to overridable handlers before the CWindowWnd defaults.
 */
#include "ui/engine/window.h"

#include "ui/engine/attributes.h"
#include "ui/engine/control.h"
#include "ui/engine/dialog_builder.h"
#include "ui/engine/dpi.h"
#include "ui/engine/window_host.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace kiv {

namespace {
// Windows inside ShowModal, innermost last; ShowModal pushes, while TearDown and the destructor
// erase every entry for the window.
std::vector<CWindowWnd*>& ModalStack() {
    static std::vector<CWindowWnd*> stack;
    return stack;
}
// When not empty, GetWorkArea returns this instead of any screen's area.
QRect g_workAreaOverride;
// Used by AttachRoot when the layout gives no positive shadow size; scaled there by CDPI::Scale.
constexpr int kDefaultShadow = 8;  // 100 % pixels
}  // namespace

// Messages through the port reach the window like any other.
class CWindowWnd::PortHandler : public MessageHandler {
public:
    explicit PortHandler(CWindowWnd* w) : w_(w) {}
    LRESULT HandleCustomMessage(unsigned msg, WPARAM wParam, LPARAM lParam,
                                bool& handled) override {
        // Every message through the port counts as taken, its result coming from Dispatch.
        handled = true;
        return w_->Dispatch(msg, wParam, lParam);
    }

private:
    CWindowWnd* w_;
};

// Members initialise in declaration order, so the handler exists before the port that is given its
// pointer.
CWindowWnd::CWindowWnd()
    : portHandler_(std::make_unique<PortHandler>(this)),
      port_(MessagePort::Create(portHandler_.get())) {}

CWindowWnd::~CWindowWnd() {
    port_->Detach();
    // The object may be going from inside one of its port's deliveries (a
    // dialog that frees itself on WM_CLOSE): let the port go after it.
    if (QCoreApplication::instance()) {
        // Moving port_ into the lambda keeps the port alive until the zero timer runs; without an
        // application object it is released with the window.
        QTimer::singleShot(0, QCoreApplication::instance(), [port = std::move(port_)] {});
    }
    auto& stack = ModalStack();
    // A window deleted inside ShowModal must no longer be returned by GetModalWindow.
    stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
    if (host_) {
        // Deleted without DestroyWindow: the widget goes with the object,
        // and the windows it owns before it.
        DestroyChildWindows();
        m_pm.DetachRoot();
        host_->Detach();
        // Deleted at once here, unlike the deleteLater in TearDown.
        delete host_;
        host_ = nullptr;
    }
}

QWidget* CWindowWnd::Create(QWidget* parent, const QString& caption, std::uint32_t style,
                            std::uint32_t exStyle, const QRect& rc) {
    // A second Create while the widget exists returns it unchanged: the new arguments are ignored
    // and OnCreateWindow does not run again.
    if (host_) return host_;
    Qt::WindowFlags flags = Qt::FramelessWindowHint;
    flags |= IsPopup() ? Qt::Popup : Qt::Window;
    if (exStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
    // A child widget given as parent is replaced by its top-level window.
    if (parent) parent = parent->window();
    host_ = new WindowHost(this, &m_pm, parent, flags);
    host_->setObjectName(GetWindowClassName());
    host_->setWindowTitle(caption);
    // Reset so a recreated window runs OnFirstShow again.
    shownOnce_ = false;
    // A window made again after it was destroyed gets a fresh port.
    port_->Detach();
    port_ = MessagePort::Create(portHandler_.get());
    // A non-zero result tears the window down, running WM_DESTROY and OnFinalMessage, and Create
    // returns null.
    if (OnCreateWindow() != 0) {
        DestroyWindow();
        return nullptr;
    }
    // OnCreateWindow may destroy the window itself and still return 0.
    if (!host_) return nullptr;
    // An invalid or empty rectangle leaves the size to the layout.
    if (rc.isValid() && !rc.isEmpty()) host_->setGeometry(rc);
    if (style & WS_VISIBLE) ShowWindow(true);
    return host_;
}

QWidget* CWindowWnd::GetHWND() const { return host_; }

bool CWindowWnd::AttachRoot(CControlUI* root) {
    if (!host_ || !root) return false;
    m_pm.AttachDialog(root);
    const WindowAttributes& a = m_pm.Attributes();
    // Either EnableShadow or the layout's showShadow turns the shadow on.
    if (shadow_ || a.showShadow) {
        const int size = a.shadowSize > 0 ? a.shadowSize : kDefaultShadow;
        host_->SetShadow(CDPI::Scale(size), a.shadowColor);
    }
    // Minimum and maximum apply to the whole widget, shadow on both sides: a 300x200 minInfo with
    // a margin of 8, where Scale changes nothing, gives 316x216.
    const int m = 2 * host_->ShadowMargin();
    if (!a.minInfo.isEmpty())
        host_->setMinimumSize(CDPI::Scale(a.minInfo.width()) + m,
                              CDPI::Scale(a.minInfo.height()) + m);
    if (!a.maxInfo.isEmpty())
        host_->setMaximumSize(CDPI::Scale(a.maxInfo.width()) + m,
                              CDPI::Scale(a.maxInfo.height()) + m);
    // The root goes in before ResizeClient so the resize can place it in the client rectangle.
    host_->SetRoot(root);
    if (!a.size.isEmpty())
        host_->ResizeClient(QSize(CDPI::Scale(a.size.width()), CDPI::Scale(a.size.height())));
    return true;
}

LRESULT CWindowWnd::Dispatch(unsigned msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CLOSE) {
        // A window fading out on its way to being closed is closing already;
        // a second close would start the fade again inside the first.
        if (fadingOut_) return 0;
        // This is what a running ShowModal returns at teardown; a later WM_CLOSE overwrites an
        // earlier code.
        closeCode_ = static_cast<int>(wParam);
    }
    return HandleMessage(msg, wParam, lParam);
}

LRESULT CWindowWnd::HandleMessage(unsigned msg, WPARAM wParam, LPARAM) {
    // What the system does when the window leaves a message alone.
    switch (msg) {
        case WM_CLOSE:
            // An unhandled WM_CLOSE destroys at once.
            DestroyWindow();
            break;
        case WM_SYSCOMMAND:
            if (!host_) break;
            // SC_CLOSE goes through the queue with code 0, so the close happens on a later
            // delivery.
            if (wParam == SC_CLOSE)
                Close(0);
            else if (wParam == SC_MINIMIZE)
                host_->showMinimized();
            else if (wParam == SC_MAXIMIZE)
                host_->showMaximized();
            else if (wParam == SC_RESTORE)
                host_->showNormal();
            break;
        case WM_QUIT:
            CPaintManagerUI::PostQuitMessage(static_cast<int>(wParam));
            break;
        default:
            break;
    }
    return 0;
}

void CWindowWnd::ShowWindow(bool show, bool takeFocus) {
    if (!host_) return;
    if (!show) {
        host_->hide();
        return;
    }
    // OnFirstShow runs once per Create; hiding and showing again does not repeat it.
    if (!shownOnce_) {
        shownOnce_ = true;
        OnFirstShow();
        if (!host_) return;  // closed by its own initialisation
    }
    host_->show();
    // show() dispatches WM_SHOWWINDOW through showEvent, whose handler may destroy the window.
    if (takeFocus && host_) {
        host_->raise();
        host_->activateWindow();
    }
}

int CWindowWnd::ShowModal() {
    if (!host_) return -1;
    int result = -1;
    bool done = false;
    QEventLoop loop;
    // The members point at this frame's locals so TearDown can store the code and end the loop;
    // TearDown clears them.
    modalResult_ = &result;
    modalDone_ = &done;
    modalLoop_ = &loop;
    ModalStack().push_back(this);
    // Qt takes a modality change only while the window is hidden; a window
    // made visible by Create would otherwise leave its owner taking clicks.
    if (host_->windowModality() != Qt::ApplicationModal) {
        if (host_->isVisible()) host_->hide();
        host_->setWindowModality(Qt::ApplicationModal);
    }
    ShowWindow(true, true);
    // The window may be gone already (closed while it initialised).
    if (!done) loop.exec(QEventLoop::DialogExec);
    // Only locals are read, so this holds even if OnFinalMessage deleted the object.
    return result;
}

void CWindowWnd::Close(int code) {
    if (!host_) return;
    // The code reaches closeCode_ only when Dispatch delivers the message, and is dropped while
    // the window fades out.
    PostMessage(WM_CLOSE, static_cast<WPARAM>(code), 0);
}

void CWindowWnd::DestroyWindow() { TearDown(false); }

void CWindowWnd::DestroyChildWindows() {
    if (!host_) return;
    // Dialogs, menus and other windows owned by this one end first, each
    // through its own teardown and once: Qt would otherwise delete their
    // widgets with ours, under objects that still point at them.
    // (A window host has no meta-object of its own: found as a widget.)
    std::vector<QPointer<QWidget>> children;
    // Direct children only: deeper windows end through each child's own teardown.
    for (QWidget* child : host_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (dynamic_cast<WindowHost*>(child)) children.emplace_back(child);
    for (const QPointer<QWidget>& child : children) {
        auto* host = dynamic_cast<WindowHost*>(child.data());
        if (host && host->owner()) host->owner()->DestroyWindow();
    }
}

void CWindowWnd::TearDown(bool hostDying) {
    // destroying_ blocks re-entry, such as a WM_DESTROY handler calling DestroyWindow again.
    if (!host_ || destroying_) return;
    destroying_ = true;
    DestroyChildWindows();
    HandleMessage(WM_DESTROY, 0, 0);
    WindowHost* host = host_;
    // Cleared first, so IsWindow is false for every call made during the rest of teardown and from
    // OnFinalMessage.
    host_ = nullptr;
    m_pm.DetachRoot();
    host->Detach();
    // With hostDying the widget is already in its destructor, so it is neither hidden nor deleted
    // again.
    if (!hostDying) {
        host->hide();
        // deleteLater rather than delete, so a teardown started inside one of the widget's own
        // event handlers does not free it under that handler.
        host->deleteLater();
    }
    port_->Detach();
    auto& stack = ModalStack();
    stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
    if (modalLoop_) {
        *modalResult_ = closeCode_;
        *modalDone_ = true;
        modalLoop_->exit(0);
        modalLoop_ = nullptr;
        modalResult_ = nullptr;
        modalDone_ = nullptr;
    }
    // Reset before OnFinalMessage, because no member may be touched once the object can be gone.
    destroying_ = false;
    OnFinalMessage();  // may delete this
}

void CWindowWnd::HostDestroyed() { TearDown(true); }

// A 400x300 window over owner (0,0,800,600) in work area (0,0,1024,768) lands at (200,150); a
// 1200-wide one gives x=-200, clamped to 0 with its right side past the work area. right()+1 is
// used because QRect's right() is the last pixel inside.
QPoint CWindowWnd::CenterPosition(const QSize& window, const QRect& owner, const QRect& work) {
    int x = owner.left() + (owner.width() - window.width()) / 2;
    int y = owner.top() + (owner.height() - window.height()) / 2;
    // The left and top edges win when the window does not fit.
    if (x < work.left())
        x = work.left();
    else if (x + window.width() > work.right() + 1)
        x = work.right() + 1 - window.width();
    if (y < work.top())
        y = work.top();
    else if (y + window.height() > work.bottom() + 1)
        y = work.bottom() + 1 - window.height();
    return QPoint(x, y);
}

void CWindowWnd::SetWorkAreaForTesting(const QRect& rc) { g_workAreaOverride = rc; }

QRect CWindowWnd::GetWorkArea() const {
    if (!g_workAreaOverride.isEmpty()) return g_workAreaOverride;
    QScreen* screen = host_ ? host_->screen() : QGuiApplication::primaryScreen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    // With no screen at all, a 1024x768 area at the origin.
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void CWindowWnd::CenterWindow() {
    if (!host_) return;
    const QRect work = GetWorkArea();
    QWidget* owner = host_->parentWidget();
    // Without an owner the window centres in the work area itself.
    const QRect ownerRect = owner ? owner->window()->frameGeometry() : work;
    host_->move(CenterPosition(host_->frameGeometry().size(), ownerRect, work));
}

void CWindowWnd::ResizeClient(int cx, int cy) {
    if (host_) host_->ResizeClient(QSize(CDPI::Scale(cx), CDPI::Scale(cy)));
}

QPoint CWindowWnd::ClientToScreen(const QPoint& pt) const {
    // Client coordinates are the root control's, which sits inside the shadow margin; the widget's
    // only without a root.
    if (CControlUI* root = m_pm.GetRoot()) return root->mapToGlobal(pt);
    return host_ ? host_->mapToGlobal(pt) : pt;
}

QRect CWindowWnd::GetClientRect() const {
    if (CControlUI* root = m_pm.GetRoot()) return QRect(QPoint(0, 0), root->size());
    return host_ ? host_->rect() : QRect();
}

LRESULT CWindowWnd::SendMessage(unsigned msg, WPARAM wParam, LPARAM lParam) {
    return port_->Send(msg, wParam, lParam);
}

void CWindowWnd::PostMessage(unsigned msg, WPARAM wParam, LPARAM lParam) {
    port_->Post(msg, wParam, lParam);
}

void CWindowWnd::PostMenuClick(MenuClickRecord record) {
    // The record moves into a shared pointer to const carried by the message.
    port_->Post(WM_MENU_CLICK, std::make_shared<const MenuClickRecord>(std::move(record)));
}

void CWindowWnd::FadeInOut(int ms, bool hide) {
    // Without a widget or a positive duration there is no animation: fading out hides at once,
    // fading in does nothing.
    if (!host_ || ms <= 0) {
        if (hide && host_) host_->hide();
        return;
    }
    QWidget* host = host_;
    QPropertyAnimation anim(host, "windowOpacity");
    anim.setDuration(ms);
    anim.setStartValue(hide ? 1.0 : 0.0);
    anim.setEndValue(hide ? 0.0 : 1.0);
    QEventLoop loop;
    QObject::connect(&anim, &QPropertyAnimation::finished, &loop, &QEventLoop::quit);
    if (!hide) host->show();
    // Set only for a fade out, restored when the function returns; an outer fade out keeps it
    // true.
    const QScopedValueRollback<bool> fading(fadingOut_, fadingOut_ || hide);
    anim.start();
    // The loop blocks until the animation finishes, keeping user input out while timers and posted
    // messages still run, such as a WM_CLOSE that Dispatch drops while fadingOut_ is set.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The window may have been destroyed or recreated during the loop; opacity goes back to 1 so
    // the next show is visible.
    if (hide && host_ == host) {
        host->hide();
        host->setWindowOpacity(1.0);
    }
}

CWindowWnd* CWindowWnd::GetModalWindow() {
    auto& stack = ModalStack();
    return stack.empty() ? nullptr : stack.back();
}

CWindowWnd* CWindowWnd::FromWidget(QWidget* widget) {
    while (widget) {
        // Walks up the parents, so any widget inside a window maps to it, the nearest host
        // winning.
        if (auto* host = dynamic_cast<WindowHost*>(widget)) return host->owner();
        widget = widget->parentWidget();
    }
    return nullptr;
}

// ---- WindowImplBase ----

LRESULT WindowImplBase::OnCreateWindow() {
    bool handled = true;
    // OnCreate's return value decides whether Create fails.
    return OnCreate(WM_CREATE, 0, 0, handled);
}

LRESULT WindowImplBase::OnCreate(unsigned, WPARAM, LPARAM, bool& bHandled) {
    // The paint manager is initialised before the builder gets it.
    m_pm.Init(this);
    const QString folder = GetSkinFolder();
    const QString file =
        folder.isEmpty() ? GetSkinFile() : folder + QLatin1Char('/') + GetSkinFile();
    CDialogBuilder builder;
    CControlUI* root = builder.Create(file, this, &m_pm);
    if (!root) {
        // Still a window: empty, but it opens and closes like any other.
        attr::Warn(QStringLiteral("window %1 opens without its layout").arg(file));
        root = new CControlUI;
    }
    AttachRoot(root);
    // Notifier and Init come after the root is attached, so Init can find the layout's controls.
    m_pm.AddNotifier(this);
    Init();
    bHandled = true;
    return 0;
}

// Sent once, before the first show, with no sender control.
void WindowImplBase::OnFirstShow() { m_pm.SendNotify(nullptr, QStringLiteral("windowinit")); }

void WindowImplBase::Notify(TNotifyUI& msg) {
    if (msg.sType == QLatin1String("click")) OnClick(msg);
}

void WindowImplBase::OnClick(TNotifyUI&) {}

LRESULT WindowImplBase::HandleCustomMessage(unsigned, WPARAM, LPARAM, bool& bHandled) {
    // Unhandled, the message goes on to the CWindowWnd defaults.
    bHandled = false;
    return 0;
}

CControlUI* WindowImplBase::CreateControl(const QString&) { return nullptr; }

// Unhandled, the base destroys the window on WM_CLOSE.
LRESULT WindowImplBase::OnClose(unsigned, WPARAM, LPARAM, bool& bHandled) {
    bHandled = false;
    return 0;
}

LRESULT WindowImplBase::OnDestroy(unsigned, WPARAM, LPARAM, bool& bHandled) {
    bHandled = false;
    return 0;
}

// Unhandled, the base takes the SC_* default: close, minimise, maximise or restore.
LRESULT WindowImplBase::OnSysCommand(unsigned, WPARAM, LPARAM, bool& bHandled) {
    bHandled = false;
    return 0;
}

LRESULT WindowImplBase::OnKeyDown(unsigned, WPARAM, LPARAM, bool& bHandled) {
    bHandled = false;
    return 0;
}

LRESULT WindowImplBase::ResponseDefaultKeyEvent(WPARAM key) {
    if (key == VK_ESCAPE) {
        // Queued close with code 1; the non-zero result keeps OnKeyDown from running.
        Close(1);
        return 1;
    }
    return 0;
}

LRESULT WindowImplBase::HandleMessage(unsigned msg, WPARAM wParam, LPARAM lParam) {
    bool handled = true;
    LRESULT result = 0;
    switch (msg) {
        case WM_CLOSE:
            result = OnClose(msg, wParam, lParam, handled);
            break;
        case WM_DESTROY:
            result = OnDestroy(msg, wParam, lParam, handled);
            break;
        case WM_SYSCOMMAND:
            result = OnSysCommand(msg, wParam, lParam, handled);
            break;
        case WM_KEYDOWN:
            // A non-zero default key result returns with handled still true; only on 0 does
            // OnKeyDown decide.
            result = ResponseDefaultKeyEvent(wParam);
            if (result == 0) result = OnKeyDown(msg, wParam, lParam, handled);
            break;
        default:
            handled = false;
            break;
    }
    if (handled) return result;
    // Messages the switch leaves, or handlers decline, try HandleCustomMessage and then
    // CWindowWnd's defaults.
    result = HandleCustomMessage(msg, wParam, lParam, handled);
    if (handled) return result;
    return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

}  // namespace kiv
