#include "ui/base_frame.h"

#include <QCursor>
#include <QDebug>

namespace kiv {

CBaseFrame::CBaseFrame() = default;

CBaseFrame::~CBaseFrame() {
    UnlinkFromTree();
    if (CMenuWnd::GetMenuCheckInfo() == &menuCheckMap_) CMenuWnd::SetMenuCheckInfo(nullptr);
}

QString CBaseFrame::GetSkinFolder() {
    // Informational: layouts come from the archive the engine was given.
    return CPaintManagerUI::GetInstancePath() + QStringLiteral("/skin/");
}

LRESULT CBaseFrame::OnCreate(unsigned, WPARAM, LPARAM, bool& bHandled) {
    m_pm.Init(this);
    CControlUI* root = nullptr;
    if (HasFlags(FRAME_BUILDS_ROOT)) {
        root = CreateRootControl();
    } else {
        IDialogBuilderCallback* callback =
            builderCallback_ ? builderCallback_.get() : static_cast<IDialogBuilderCallback*>(this);
        root = builder_.Create(GetSkinFile(), callback, &m_pm);
    }
    if (!root) {
        qWarning().noquote() << "skin: frame" << GetSkinFile() << "opens without its layout";
        root = new CControlUI;
    }
    AttachRoot(root);
    m_pm.AddNotifier(this);
    Init();
    bHandled = true;
    return 0;
}

void CBaseFrame::Notify(TNotifyUI& msg) {
    if (msg.sType == QLatin1String("windowinit"))
        OnWindowInit();
    else if (msg.sType == QLatin1String("click"))
        OnClick(msg);
    else if (msg.sType == QLatin1String("selectchanged"))
        OnSelectChanged(msg);
    else if (msg.sType == QLatin1String("itemselect"))
        OnItemSelect(msg);
    else
        WindowImplBase::Notify(msg);
}

void CBaseFrame::OnClick(TNotifyUI& msg) {
    const QString name = msg.senderName();
    if (name == QLatin1String("btnClose"))
        CloseFrame(1);
    else if (name == QLatin1String("btnMax"))
        SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    else if (name == QLatin1String("btnMin"))
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    else if (name == QLatin1String("sysMenu"))
        OnSysMenuClick(msg);
    else
        WindowImplBase::OnClick(msg);
}

void CBaseFrame::OnWindowInit() { initDone_ = 1; }

void CBaseFrame::OnExitApp() {
    if (popupMenu_) popupMenu_->DestroyMenu();
    CMenuWnd::DestroyAllMenus();
    CPaintManagerUI::PostQuitMessage(0);
}

void CBaseFrame::SendNotifyTo(CControlUI* control, const QString& type) {
    if (control) m_pm.SendNotify(control, type);
}

void CBaseFrame::SendNotifyToName(const QString& name, const QString& type) {
    SendNotifyTo(m_pm.FindControl(name), type);
}

CControlUI* CBaseFrame::FindSubControlByName(CControlUI* parent, const QString& name) {
    return m_pm.FindSubControlByName(parent, name);
}

void CBaseFrame::SelectTab(int index, const QString& tabName, bool animated) {
    if (animated) {
        if (auto* slide = dynamic_cast<CAnimationTabLayoutUI*>(m_pm.FindControl(tabName))) {
            slide->SelectItem(index);
            return;
        }
    }
    // Without animation even a sliding tab switches at once.
    CControlUI* control = m_pm.FindControl(tabName);
    if (auto* slide = dynamic_cast<CAnimationTabLayoutUI*>(control))
        slide->SelectItemAtOnce(index);
    else if (auto* tab = dynamic_cast<CTabLayoutUI*>(control))
        tab->SelectItem(index);
}

int CBaseFrame::GetTabSelection(const QString& tabName) {
    auto* tab = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(tabName));
    return tab ? tab->GetCurSel() : -1;
}

bool CBaseFrame::ApplyToSubControl(CControlUI* parent, const QString& name, const QString& value) {
    CControlUI* control = m_pm.FindSubControlByName(parent, name);
    if (!control) return false;
    control->SetText(value);
    return true;
}

void CBaseFrame::ShowPopupMenu(const QString& menuFile, const QPoint* point, int alignment) {
    if (popupMenu_) {
        popupMenu_->DestroyMenu();
        popupMenu_.reset();
    }
    popupMenu_ = std::make_unique<CMenuWnd>();
    CMenuWnd::SetMenuCheckInfo(&menuCheckMap_);
    QPoint pt = point ? *point : QCursor::pos();
    if (alignment == 0)
        pt.rx() -= menuOffset_ / 2;
    else if (alignment == 2)
        pt.rx() -= menuOffset_;
    if (pt.x() < 0) pt.setX(0);
    popupMenu_->Init(this, menuFile, pt, eMenuAlignment_Left | eMenuAlignment_Top);
}

void CBaseFrame::MoveWindowTo(int x, int y, int cx, int cy) {
    if (QWidget* w = GetHWND()) w->setGeometry(x, y, cx, cy);
}

bool CBaseFrame::IsTopMost() const {
    QWidget* w = GetHWND();
    return w && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void CBaseFrame::SetTopMost(bool on) {
    QWidget* w = GetHWND();
    if (!w || IsTopMost() == on) return;
    // Changing window flags hides the window; show it again without activating.
    const bool visible = w->isVisible();
    w->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (visible) {
        const bool noActivate = w->testAttribute(Qt::WA_ShowWithoutActivating);
        w->setAttribute(Qt::WA_ShowWithoutActivating, true);
        w->show();
        w->setAttribute(Qt::WA_ShowWithoutActivating, noActivate);
    }
}

void CBaseFrame::BringToFront() {
    QWidget* w = GetHWND();
    if (!w) return;
    w->raise();
    w->activateWindow();
}

void CBaseFrame::CenterWindow() { WindowImplBase::CenterWindow(); }

// The parent's content, not its window widget: disabling a Qt window also
// disables the windows it owns, this frame among them.
static QWidget* InputArea(CBaseFrame* frame) {
    if (!frame || !frame->GetHWND()) return nullptr;
    QWidget* root = frame->GetPaintManager()->GetRoot();
    return root ? root : frame->GetHWND();
}

void CBaseFrame::ReenableParent() {
    if (QWidget* area = InputArea(parentFrame_)) {
        area->setEnabled(true);
        parentFrame_->GetHWND()->activateWindow();
        parentFrame_->GetHWND()->setFocus();
    }
    ancestors_.clear();
}

bool CBaseFrame::ShowFrame(bool show) {
    QWidget* w = GetHWND();
    if (!w) return false;
    if (HasFlags(FRAME_MODAL)) {
        if (show) {
            ancestors_.clear();
            for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
                ancestors_.emplace_back(p, p->isEnabled());
            if (QWidget* area = InputArea(parentFrame_)) area->setEnabled(false);
        } else {
            ReenableParent();
        }
    }
    if (show) {
        activateAfterClose_ = this;
        if (HasFlags(FRAME_CENTER_ON_SHOW)) CenterWindow();
        BringToFront();
    } else {
        CloseVisibleChildren();
    }
    ShowWindow(show, true);
    return true;
}

void CBaseFrame::OnShowWindow(bool shown) {
    if (!shown) CloseVisibleChildren();
}

void CBaseFrame::CloseFrame(int code) { Close(code); }

bool CBaseFrame::IsHighDpi() const {
    static const bool high = CDPI::IsHighDpiValue(CDPI::GetMainMonitorDPI());
    return high;
}

void CBaseFrame::DestroyFrame() {
    if (!IsWindow()) return;
    Dispatch(WM_CLOSE, 1, 0);
    // A frame whose OnClose kept the window still loses it here.
    DestroyWindow();
}

void CBaseFrame::SetBuilderCallback(IDialogBuilderCallback* callback) {
    builderCallback_.reset(callback);
}

std::uint32_t CBaseFrame::AddFlags(std::uint32_t bits) { return flags_ |= bits; }
std::uint32_t CBaseFrame::RemoveFlags(std::uint32_t bits) { return flags_ &= ~bits; }

LRESULT CBaseFrame::HandleCustomMessage(unsigned msg, WPARAM wParam, LPARAM lParam,
                                        bool& bHandled) {
    if (msg == WM_SHOWWINDOW) OnShowWindow(wParam != 0);
    return WindowImplBase::HandleCustomMessage(msg, wParam, lParam, bHandled);
}

LRESULT CBaseFrame::ResponseDefaultKeyEvent(WPARAM key) {
    if (key == VK_ESCAPE) {
        if (!HasFlags(FRAME_NO_ESCAPE_CLOSE)) CloseFrame(1);
        return 1;  // handled whether or not the frame closed
    }
    return 0;
}

LRESULT CBaseFrame::OnKeyDown(unsigned msg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    const LRESULT result = WindowImplBase::OnKeyDown(msg, wParam, lParam, bHandled);
    bHandled = wParam == VK_BACK || wParam == VK_ESCAPE;
    return result;
}

LRESULT CBaseFrame::OnSysCommand(unsigned msg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    if (HasFlags(FRAME_IGNORE_SYSCOMMAND)) {
        bHandled = true;
        return 0;
    }
    if (wParam == SC_CLOSE) {
        if (HasFlags(FRAME_IGNORE_SC_CLOSE)) {
            bHandled = true;
            return 0;
        }
        if (IsMainFrame()) {
            int visible = 0;
            for (CBaseFrame* f : TopLevelFrames())
                if (f->GetHWND() && f->GetHWND()->isVisible()) ++visible;
            if (visible > 1) {
                bHandled = true;
                return 0;
            }
        }
    }
    return WindowImplBase::OnSysCommand(msg, wParam, lParam, bHandled);
}

LRESULT CBaseFrame::OnClose(unsigned msg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    activateAfterClose_ = parentFrame_;
    if (HasFlags(FRAME_MODAL)) ReenableParent();
    return WindowImplBase::OnClose(msg, wParam, lParam, bHandled);
}

LRESULT CBaseFrame::OnDestroy(unsigned msg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    RemoveTopLevelFrame(this, false);
    if (popupMenu_) popupMenu_->DestroyMenu();
    CloseChildFrames();
    DetachFromParent();
    return WindowImplBase::OnDestroy(msg, wParam, lParam, bHandled);
}

void CBaseFrame::OnFinalMessage() { WindowImplBase::OnFinalMessage(); }

int MyBaseFrame<1>::ShowFrameModal() {
    CenterWindow();
    BringToFront();
    SetFrameToActivate(this);
    return ShowModal();
}

}  // namespace kiv
