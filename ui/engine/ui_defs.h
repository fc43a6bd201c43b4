#pragma once
// Shared vocabulary of the skin engine: notifications, the menu-click record,
// window-message and style numbers that windows exchange.

#include "ui/engine/window_message.h"

#include <QPoint>
#include <QString>

#include <cstdint>

namespace kiv {

class CControlUI;

// Window messages the engine itself understands (the numbers Windows code
// expects, so product code can send them through a window's port).
constexpr unsigned WM_CREATE = 0x0001;
constexpr unsigned WM_DESTROY = 0x0002;
constexpr unsigned WM_CLOSE = 0x0010;
constexpr unsigned WM_QUIT = 0x0012;
constexpr unsigned WM_SHOWWINDOW = 0x0018;
constexpr unsigned WM_KEYDOWN = 0x0100;
constexpr unsigned WM_SYSCOMMAND = 0x0112;
constexpr unsigned WM_USER = 0x0400;

// WM_SYSCOMMAND commands.
constexpr unsigned SC_MINIMIZE = 0xF020;
constexpr unsigned SC_MAXIMIZE = 0xF030;
constexpr unsigned SC_CLOSE = 0xF060;
constexpr unsigned SC_RESTORE = 0xF120;

// Creation styles. Skin windows never get a system caption (the layout draws
// one); WS_VISIBLE shows the window at creation, WS_EX_TOPMOST keeps it on top.
constexpr std::uint32_t WS_OVERLAPPED = 0x00000000;
constexpr std::uint32_t WS_POPUP = 0x80000000;
constexpr std::uint32_t WS_VISIBLE = 0x10000000;
constexpr std::uint32_t WS_CLIPSIBLINGS = 0x04000000;
constexpr std::uint32_t WS_CLIPCHILDREN = 0x02000000;
constexpr std::uint32_t WS_CAPTION = 0x00C00000;
constexpr std::uint32_t WS_SYSMENU = 0x00080000;
constexpr std::uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr std::uint32_t WS_EX_WINDOWEDGE = 0x00000100;
constexpr std::uint32_t WS_EX_TOPMOST = 0x00000008;

// Key codes handed to OnKeyDown / ResponseDefaultKeyEvent.
constexpr int VK_BACK = 0x08;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_ESCAPE = 0x1B;

// One notification from a control to the window's notifiers.
struct TNotifyUI {
    QString sType;  // "windowinit", "click", "selectchanged", "itemselect", "killfocus", ...
    CControlUI* pSender = nullptr;  // null only for "windowinit"
    QString senderName() const;     // pSender's name, empty without a sender
    WPARAM wParam = 0;              // "itemselect": the new index
    LPARAM lParam = 0;              // "itemselect": the old index
    QPoint ptMouse;                 // window coordinates of a mouse event
};

class INotifyUI {
public:
    virtual ~INotifyUI() = default;
    virtual void Notify(TNotifyUI& msg) = 0;
};

// Lets a window build controls for tags the engine does not know (or replace
// a known one). Return null to let the engine decide.
class IDialogBuilderCallback {
public:
    virtual ~IDialogBuilderCallback() = default;
    virtual CControlUI* CreateControl(const QString& tagName) = 0;
};

// wParam of WM_MENU_CLICK (1145): owned by the message, which frees it after
// the handler ran or when it is dropped undelivered. The entry's name comes first.
struct MenuClickRecord {
    QString szName;      // the clicked MenuElement's name
    QString szUserData;  // its userdata attribute
    QString szText;      // its text
    bool bChecked = false;
};

// How a menu sits at its anchor point: Left|Top (6) puts the menu's top-left
// corner on the point; Right puts its right edge there, Bottom its bottom edge.
enum MenuAlignment : unsigned {
    eMenuAlignment_Left = 1 << 1,
    eMenuAlignment_Top = 1 << 2,
    eMenuAlignment_Right = 1 << 3,
    eMenuAlignment_Bottom = 1 << 4,
};

}  // namespace kiv
