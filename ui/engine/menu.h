#pragma once
// Pop-up menus from a layout whose root is <Menu> of <MenuElement>s. An entry
// holding entries opens a sub-menu when the mouse rests on it. A click on a
// leaf closes every open menu and posts WM_MENU_CLICK (1145) to the owner with
// a MenuClickRecord that the message owns (the handler only reads it).

#include "ui/engine/window.h"

#include <QEvent>
#include <QPoint>
#include <QString>

#include <map>
#include <memory>

namespace kiv {

// Check states of checkitem entries by name, shared with the menus that open.
using MenuCheckMap = std::map<QString, bool>;

class CMenuWnd : public WindowImplBase {
public:
    CMenuWnd();
    ~CMenuWnd() override;

    // Opens xmlFile at point (screen coordinates) placed by alignment (see
    // MenuAlignment; 6 = top-left corner at the point), kept on the screen.
    // owner receives the click message. False when the layout has no menu.
    bool Init(CWindowWnd* owner, const QString& xmlFile, QPoint point,
              unsigned alignment = eMenuAlignment_Left | eMenuAlignment_Top);
    // Closes this menu (and its sub-menus); the object stays for its owner to free.
    void DestroyMenu();
    // Closes every menu that is open in the process.
    static void DestroyAllMenus();
    bool IsOpen() const { return IsWindow(); }

    // The global check states that menus read and update (may be null).
    static void SetMenuCheckInfo(MenuCheckMap* map);
    static MenuCheckMap* GetMenuCheckInfo();

    QString GetSkinFile() override { return xmlFile_; }
    QString GetWindowClassName() const override { return QStringLiteral("SkinMenu"); }
    // Internal: a leaf entry was clicked / an entry with children was entered.
    void OnEntryClicked(CControlUI* entry);
    void OnEntryHovered(CControlUI* entry);
    CMenuWnd* GetSubMenu() const { return sub_.get(); }

protected:
    using WindowImplBase::Init;  // the window's own initialisation hook, beside Init(owner, ...)
    bool IsPopup() const override { return true; }
    CControlUI* CreateControl(const QString& tagName) override;
    LRESULT OnCreate(unsigned msg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    LRESULT OnDestroy(unsigned msg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

private:
    class PointerRelay;

    CMenuWnd* Root();
    // A sub-menu's pointer event over one of its parent menus, which Qt gives
    // to the newest pop-up only: the parent menu acts on it. True when taken.
    bool RelayToParentMenus(QEvent* event);
    // Marks the entry under the pointer (none for null) as the hot one.
    void MarkHotEntry(CControlUI* entry);
    bool Open(CWindowWnd* owner, CMenuWnd* parentMenu, CControlUI* fromEntry, QPoint point,
              unsigned alignment);

    QString xmlFile_;
    CWindowWnd* owner_ = nullptr;
    CMenuWnd* parentMenu_ = nullptr;
    CControlUI* fromEntry_ = nullptr;  // the parent's entry this sub-menu belongs to
    std::unique_ptr<CMenuWnd> sub_;
    std::unique_ptr<PointerRelay> relay_;  // on a sub-menu's window only
    QPoint point_;
    unsigned alignment_ = 6;
};

}  // namespace kiv
