/*
 * Builds pop-up menus from a skin layout and cascades sub-menus. CreateControl supplies the Menu
 * and MenuElement controls; a MenuElement that holds MenuElements keeps them hidden aside. When
 * the pointer enters such an entry, the menu opens a child CMenuWnd (sub_) that borrows those
 * entries and gives them back in OnDestroy. Open places each window on the work area, OnCreate
 * sizes it from its entries, and top-level menus are listed in g_openMenus for DestroyAllMenus. A
 * sub-menu's PointerRelay forwards moves and presses over parent menus, and a leaf click closes
 * the whole chain and posts a record to the owner.
 */
#include "ui/engine/menu.h"

#include "ui/engine/attributes.h"
#include "ui/engine/dpi.h"
#include "ui/engine/image.h"
#include "ui/engine/list.h"
#include "ui/engine/paint_manager.h"
#include "ui/engine/window_host.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace kiv {

namespace {

constexpr int kEntryHeight = 28;  // 100 % pixels, when the layout gives none
constexpr int kMenuWidth = 150;
constexpr int kSeparatorHeight = 7;
constexpr int kTextIndent = 30;  // room for the icon or check mark
constexpr int kPlainIndent = 8;  // entries without either often indent their text themselves

// Set through SetMenuCheckInfo and not owned here. While it is null, each entry keeps only its own
// ischeck state.
MenuCheckMap* g_checkMap = nullptr;
// Holds top-level menus only; Open never adds a sub-menu.
std::vector<CMenuWnd*> g_openMenus;

// <Menu>: the entries, one below the other.
class CMenuUI : public CVerticalLayoutUI {
public:
    QString GetClass() const override { return QStringLiteral("Menu"); }
    // Gives up the entries without deleting them (a sub-menu hands them back).
    std::vector<CControlUI*> TakeAll() {
        // After the swap items_ is empty, so the layout no longer lists the entries and the caller
        // holds them.
        std::vector<CControlUI*> out;
        out.swap(items_);
        return out;
    }
    bool SetAttribute(const QString& name, const QString& value) override {
        // These menu-wide attributes are accepted with no effect, so the base class never sees
        // them.
        if (name == QLatin1String("itemtextcolor") || name == QLatin1String("itemhottextcolor") ||
            name == QLatin1String("itemselectedbkcolor") ||
            name == QLatin1String("itemhotbkcolor") || name == QLatin1String("itemfont") ||
            name == QLatin1String("header"))
            return true;
        return CVerticalLayoutUI::SetAttribute(name, value);
    }
};

}  // namespace

// <MenuElement>: one entry; entries inside it form its sub-menu.
class CMenuElementUI : public CListContainerElementUI {
public:
    QString GetClass() const override { return QStringLiteral("MenuElement"); }
    bool SetAttribute(const QString& name, const QString& value) override {
        if (name == QLatin1String("icon"))
            icon_ = value;
        else if (name == QLatin1String("checkitem"))
            checkItem_ = attr::IsTrue(value);
        else if (name == QLatin1String("ischeck"))
            checked_ = attr::IsTrue(value);
        else if (name == QLatin1String("linetype"))
            lineType_ = attr::IsTrue(value);
        else if (name == QLatin1String("linecolor"))
            attr::ParseColor(value, &lineColor_);
        else if (name == QLatin1String("textcolor"))
            attr::ParseColor(value, &textColor_);
        else if (name == QLatin1String("hotbkcolor"))
            attr::ParseColor(value, &hotBk_);
        else if (name == QLatin1String("font"))
            attr::ParseInt(value, &font_);
        else if (name == QLatin1String("expland") || name == QLatin1String("showexplandicon") ||
                 name == QLatin1String("align") || name == QLatin1String("textpadding"))
            return true;
        else
            return CListContainerElementUI::SetAttribute(name, value);
        return true;
    }
    // A nested MenuElement is diverted into subEntries_; any other control joins the row as usual.
    bool AddAt(CControlUI* control, int index) override {
        if (auto* entry = dynamic_cast<CMenuElementUI*>(control)) {
            // Kept aside until the sub-menu opens.
            entry->setParent(this);
            // Hidden so it is not drawn inside this entry's row; OnCreate shows it again in the
            // sub-menu.
            entry->hide();
            subEntries_.push_back(entry);
            return true;
        }
        return CListContainerElementUI::AddAt(control, index);
    }
    // Add goes through AddAt, so nested entries are caught whichever call the layout uses.
    bool Add(CControlUI* control) override { return AddAt(control, GetCount()); }
    std::vector<CMenuElementUI*>& SubEntries() { return subEntries_; }
    bool HasSubMenu() const { return !subEntries_.empty(); }
    bool IsLine() const { return lineType_; }
    bool IsCheckItem() const { return checkItem_; }
    // For check items the shared map, keyed by name, wins over the layout's ischeck. Two entries
    // named "wrap" therefore both show map["wrap"].
    bool IsChecked() const {
        if (checkItem_ && g_checkMap) {
            auto it = g_checkMap->find(GetName());
            if (it != g_checkMap->end()) return it->second;
        }
        return checked_;
    }
    void SetChecked(bool on) {
        checked_ = on;
        // The map is written back, so the state outlives this menu and is seen by every menu
        // opened later.
        if (g_checkMap) (*g_checkMap)[GetName()] = on;
    }
    int PreferredHeight() const {
        // A fixed height from the layout wins; otherwise 28 for an entry or 7 for a separator,
        // unscaled here.
        if (GetFixedHeight() > 0) return GetFixedHeight();
        return lineType_ ? kSeparatorHeight : kEntryHeight;
    }
    void SetMenu(CMenuWnd* menu) { menu_ = menu; }

protected:
    // Separators take no clicks, and OnClick and enterEvent ignore them too.
    bool WantsClick() const override { return !lineType_; }
    void OnClick() override {
        if (menu_ && !lineType_) menu_->OnEntryClicked(this);
    }
    void enterEvent(QEnterEvent* event) override {
        CListContainerElementUI::enterEvent(event);
        if (menu_ && !lineType_) menu_->OnEntryHovered(this);
    }
    void PaintBkColor(QPainter& painter) override {
        CControlUI::PaintBkColor(painter);
        // The hot fill is drawn over the normal background, in light blue unless hotbkcolor is
        // set.
        if (IsHot() && IsEnabled() && !lineType_)
            painter.fillRect(rect(), hotBk_.isValid() ? hotBk_ : QColor(0xE5, 0xF1, 0xFB));
    }
    void PaintText(QPainter& painter) override {
        const int w = width(), h = height();
        if (lineType_) {
            painter.setPen(lineColor_.isValid() ? lineColor_ : QColor(0xD8, 0xD8, 0xD8));
            // The separator is a horizontal line through the middle of the row, 4 scaled pixels in
            // from each side.
            painter.drawLine(CDPI::Scale(4), h / 2, w - CDPI::Scale(4), h / 2);
            return;
        }
        // Entries with an icon or check mark reserve a 30-pixel column; the others start text 8
        // pixels in.
        const int indent = CDPI::Scale(icon_.isEmpty() && !checkItem_ ? kPlainIndent : kTextIndent);
        CPaintManagerUI* pm = GetManager();
        // Colour order: the entry's textcolor, then the manager's default font colour, then black.
        // The disabled grey below overrides all three.
        QColor color = textColor_.isValid()                          ? textColor_
                       : (pm && pm->GetDefaultFontColor().isValid()) ? pm->GetDefaultFontColor()
                                                                     : QColor(Qt::black);
        if (!IsEnabled()) color = QColor(0xA7, 0xA6, 0xAA);
        if (!icon_.isEmpty()) {
            const int s = CDPI::Scale(16);
            // The icon is centred in the indent column: with indent 30, s 16 and h 28, it sits at
            // (7, 6).
            QRect iconRc((indent - s) / 2, (h - s) / 2, s, s);
            painter.save();
            painter.translate(iconRc.topLeft());
            DrawImageDescription(painter, QRect(QPoint(0, 0), iconRc.size()), icon_);
            painter.restore();
        } else if (checkItem_ && IsChecked()) {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            // In the text's colour: the menu's background may be dark.
            painter.setPen(QPen(color, CDPI::ScaleF(1.6)));
            // A three-point tick centred in the indent column, u wide on each side of the centre.
            const qreal cx = indent / 2.0, cy = h / 2.0, u = CDPI::ScaleF(4);
            painter.drawPolyline(QPolygonF(
                {QPointF(cx - u, cy), QPointF(cx - u / 3, cy + u * 0.8), QPointF(cx + u, cy - u)}));
            painter.restore();
        }
        painter.save();
        painter.setFont(pm ? pm->GetFont(font_) : font());
        painter.setPen(color);
        // Only an entry with a sub-menu needs room for the arrow.
        const QRect textRc(indent, 0, w - indent - CDPI::Scale(HasSubMenu() ? 16 : 4), h);
        painter.drawText(
            textRc, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            painter.fontMetrics().elidedText(GetText(), Qt::ElideRight, textRc.width()));
        if (HasSubMenu()) {
            // The chevron's tip sits 10 scaled pixels from the right edge, at mid-height.
            const qreal x = w - CDPI::ScaleF(10), y = h / 2.0, u = CDPI::ScaleF(3);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.drawPolyline(QPolygonF(
                {QPointF(x - u, y - u * 1.5), QPointF(x, y), QPointF(x - u, y + u * 1.5)}));
        }
        painter.restore();
    }

private:
    // Set by OnCreate of the window that currently shows the entry, so clicks reach that window.
    CMenuWnd* menu_ = nullptr;
    // Parented to this entry while stored; a sub-menu window only borrows them.
    std::vector<CMenuElementUI*> subEntries_;
    QString icon_;
    bool checkItem_ = false, checked_ = false, lineType_ = false;
    QColor lineColor_, textColor_, hotBk_;
    int font_ = -1;
};

// Watches a sub-menu's window for pointer events that belong to its parents.
class CMenuWnd::PointerRelay : public QObject {
public:
    explicit PointerRelay(CMenuWnd* menu) : menu_(menu) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only moves and presses are relayed; returning true keeps the sub-menu from handling the
        // event.
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress)
            if (menu_->RelayToParentMenus(event)) return true;
        return QObject::eventFilter(watched, event);
    }

private:
    CMenuWnd* menu_;
};

CMenuWnd::CMenuWnd() = default;

CMenuWnd::~CMenuWnd() {
    // Closes the window and its sub-menus if still open; the erase also covers a menu whose
    // OnDestroy never ran.
    if (IsWindow()) DestroyMenu();
    g_openMenus.erase(std::remove(g_openMenus.begin(), g_openMenus.end(), this), g_openMenus.end());
}

void CMenuWnd::SetMenuCheckInfo(MenuCheckMap* map) { g_checkMap = map; }
MenuCheckMap* CMenuWnd::GetMenuCheckInfo() { return g_checkMap; }

CControlUI* CMenuWnd::CreateControl(const QString& tagName) {
    // Tags match case-insensitively; any other tag yields null here.
    if (tagName.compare(QLatin1String("Menu"), Qt::CaseInsensitive) == 0) return new CMenuUI;
    if (tagName.compare(QLatin1String("MenuElement"), Qt::CaseInsensitive) == 0)
        return new CMenuElementUI;
    return nullptr;
}

CMenuWnd* CMenuWnd::Root() {
    CMenuWnd* m = this;
    while (m->parentMenu_) m = m->parentMenu_;
    return m;
}

bool CMenuWnd::Init(CWindowWnd* owner, const QString& xmlFile, QPoint point, unsigned alignment) {
    // Calling Init again on an open menu closes the old window first.
    if (IsWindow()) DestroyMenu();
    xmlFile_ = xmlFile;
    return Open(owner, nullptr, nullptr, point, alignment);
}

LRESULT CMenuWnd::OnCreate(unsigned msg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    // A top-level menu loads its layout through the base class; a sub-menu builds its root from
    // the parent entry's stored entries.
    if (!fromEntry_) {
        WindowImplBase::OnCreate(msg, wParam, lParam, bHandled);
    } else {
        // A sub-menu shows the entries its parent entry holds.
        m_pm.Init(this);
        auto* root = new CMenuUI;
        if (CMenuWnd* parent = parentMenu_) {
            // A sub-menu takes its parent's background colour and gets a 1-pixel grey border
            // inside a 1-pixel inset.
            root->SetBkColor(parent->m_pm.GetRoot() ? parent->m_pm.GetRoot()->GetBkColor()
                                                    : QColor());
            root->SetBorderColor(QColor(0xC8, 0xC8, 0xC8));
            root->SetBorderSize(1);
            root->SetInset(QMargins(1, 1, 1, 1));
        }
        for (CMenuElementUI* e : static_cast<CMenuElementUI*>(fromEntry_)->SubEntries()) {
            // Stored entries are hidden (AddAt), so they are shown before joining this root.
            e->SetVisible(true);
            root->Add(e);
        }
        AttachRoot(root);
        // Registers this menu for its manager's notifications.
        m_pm.AddNotifier(this);
    }
    auto* root = dynamic_cast<CMenuUI*>(m_pm.GetRoot());
    if (!root) return 0;
    root->setAutoFillBackground(false);
    // Falls back to white when the layout sets no background.
    if (!root->GetBkColor().isValid()) root->SetBkColor(QColor(Qt::white));
    // The menu is as tall as its entries and as wide as the widest.
    int w = m_pm.Attributes().size.width() > 0 ? m_pm.Attributes().size.width() : 0;
    int h = root->GetInset().top() + root->GetInset().bottom();
    // Example: insets 1 and 1, then rows of 28, 7 and 28 with no padding, give h = 2 + 63 = 65.
    for (int i = 0; i < root->GetCount(); ++i) {
        auto* e = dynamic_cast<CMenuElementUI*>(root->GetItemAt(i));
        if (!e) continue;
        // Every entry, hidden ones included, is pointed at this window so its clicks and hovers
        // reach it.
        e->SetMenu(this);
        if (!e->IsVisible()) continue;
        h += e->PreferredHeight() + e->GetPadding().top() + e->GetPadding().bottom();
        // Only fixed widths count; an entry without one adds just the insets.
        w = std::max(w, e->GetFixedWidth() + root->GetInset().left() + root->GetInset().right());
        // The height is fixed to what was summed, so the layout matches the window size.
        if (e->GetFixedHeight() == 0) e->SetFixedHeight(e->PreferredHeight());
    }
    // With no layout size and no fixed widths, the menu is 150 wide.
    if (w <= 0) w = kMenuWidth;
    ResizeClient(w, h);
    return 0;
}

bool CMenuWnd::Open(CWindowWnd* owner, CMenuWnd* parentMenu, CControlUI* fromEntry, QPoint point,
                    unsigned alignment) {
    owner_ = owner;
    parentMenu_ = parentMenu;
    fromEntry_ = fromEntry;
    point_ = point;
    alignment_ = alignment;
    // A sub-menu's window is parented to its parent menu's, and a top-level menu's to its owner's.
    QWidget* parentWidget =
        parentMenu ? parentMenu->GetHWND() : (owner ? owner->GetHWND() : nullptr);
    // After Create the window already has its size, which the placement below relies on.
    if (!Create(parentWidget, QString(), 0, 0)) return false;
    if (!dynamic_cast<CMenuUI*>(m_pm.GetRoot())) {
        attr::Warn(QStringLiteral("menu layout %1 has no Menu root").arg(xmlFile_));
        DestroyWindow();
        return false;
    }
    QWidget* host = GetHWND();
    const QSize size = host->size();
    // Example: point (500, 300), size 150×65, Right|Bottom gives (350, 235), putting the
    // bottom-right corner at the point.
    int x = (alignment & eMenuAlignment_Right) ? point.x() - size.width() : point.x();
    int y = (alignment & eMenuAlignment_Bottom) ? point.y() - size.height() : point.y();
    // Kept on the screen; a sub-menu that does not fit on the right opens on the left.
    const QRect work = GetWorkArea();
    // right() is inclusive, so right() + 1 is the first pixel past the screen. A sub-menu then
    // flips to end at its parent's left edge.
    if (x + size.width() > work.right() + 1) {
        x = (fromEntry && parentMenu) ? parentMenu->GetHWND()->x() - size.width()
                                      : work.right() + 1 - size.width();
    }
    if (y + size.height() > work.bottom() + 1) y = work.bottom() + 1 - size.height();
    // The left and top clamps come last, so a menu too big for the screen is pinned to the
    // top-left.
    x = std::max(x, work.left());
    y = std::max(y, work.top());
    host->move(x, y);
    if (!parentMenu) g_openMenus.push_back(this);
    if (parentMenu) {
        // Only sub-menus get a relay, because only they cover parent menus that still need the
        // pointer.
        relay_ = std::make_unique<PointerRelay>(this);
        host->installEventFilter(relay_.get());
    }
    ShowWindow(true, false);
    // The result reflects whether the window still exists after being shown.
    return IsWindow();
}

void CMenuWnd::DestroyMenu() {
    // Closes down the chain first, deepest sub-menu before its parent.
    if (sub_) sub_->DestroyMenu();
    DestroyWindow();
}

void CMenuWnd::DestroyAllMenus() {
    // Iterates over a copy, since each close erases entries from g_openMenus.
    const std::vector<CMenuWnd*> open = g_openMenus;
    for (CMenuWnd* m : open) m->DestroyMenu();
}

LRESULT CMenuWnd::OnDestroy(unsigned, WPARAM, LPARAM, bool& bHandled) {
    // Leaves the message marked unhandled for further processing.
    bHandled = false;
    if (sub_ && sub_->IsWindow()) sub_->DestroyMenu();
    g_openMenus.erase(std::remove(g_openMenus.begin(), g_openMenus.end(), this), g_openMenus.end());
    if (fromEntry_) {
        // The entries go back to the parent entry, which owns them.
        if (auto* root = dynamic_cast<CMenuUI*>(m_pm.GetRoot())) {
            for (CControlUI* c : root->TakeAll()) {
                c->SetManager(nullptr, nullptr);
                c->setParent(fromEntry_);
                c->hide();
            }
        }
    }
    return 0;
}

void CMenuWnd::OnEntryHovered(CControlUI* control) {
    auto* entry = static_cast<CMenuElementUI*>(control);
    // Hovering the entry whose sub-menu is already open changes nothing; any other entry closes
    // the current sub-menu.
    if (sub_ && sub_->IsWindow() && sub_->fromEntry_ == entry) return;
    if (sub_) {
        sub_->DestroyMenu();
        sub_.reset();
    }
    // Disabled entries and entries without children open nothing.
    if (!entry->HasSubMenu() || !entry->IsEnabled()) return;
    sub_ = std::make_unique<CMenuWnd>();
    sub_->xmlFile_ = xmlFile_;
    // The sub-menu opens at the entry's top-right corner, in screen coordinates.
    const QPoint at = entry->mapToGlobal(QPoint(entry->width(), 0));
    sub_->Open(owner_, this, entry, at, eMenuAlignment_Left | eMenuAlignment_Top);
}

bool CMenuWnd::RelayToParentMenus(QEvent* event) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint global = mouse->globalPosition().toPoint();
    QWidget* own = GetHWND();
    // Events inside this menu's own window are left for it to handle.
    if (!own || own->geometry().contains(global)) return false;
    // Parent menus are checked nearest first.
    for (CMenuWnd* menu = parentMenu_; menu; menu = menu->parentMenu_) {
        QWidget* host = menu->GetHWND();
        if (!host || !host->geometry().contains(global)) continue;
        CMenuElementUI* entry = nullptr;
        // Climbs from the widget under the pointer up to the host, stopping at the first menu
        // entry.
        for (QWidget* w = host->childAt(host->mapFromGlobal(global)); w && w != host;
             w = w->parentWidget())
            if ((entry = dynamic_cast<CMenuElementUI*>(w))) break;
        // Over a separator or a gap, no entry is hot and the event is still taken.
        if (entry && entry->IsLine()) entry = nullptr;
        menu->MarkHotEntry(entry);
        if (!entry) return true;
        // Later, from the event loop: acting now could close the menu whose
        // event this is. The call is dropped if the parent menu goes first.
        if (event->type() == QEvent::MouseMove) {
            // Skips reopening a sub-menu that is already open from this entry.
            if (!(menu->sub_ && menu->sub_->fromEntry_ == entry))
                QTimer::singleShot(0, host, [menu, entry] { menu->OnEntryHovered(entry); });
        } else if (mouse->button() == Qt::LeftButton) {
            // Only a left press acts; other buttons are taken and dropped.
            QTimer::singleShot(0, host, [menu, entry] { menu->OnEntryClicked(entry); });
        }
        return true;
    }
    // Outside every parent menu the sub-menu handles the event itself.
    return false;
}

void CMenuWnd::MarkHotEntry(CControlUI* entry) {
    auto* root = dynamic_cast<CMenuUI*>(m_pm.GetRoot());
    if (!root) return;
    for (int i = 0; i < root->GetCount(); ++i)
        if (CControlUI* e = root->GetItemAt(i)) e->SetHot(e == entry);
}

void CMenuWnd::OnEntryClicked(CControlUI* control) {
    auto* entry = static_cast<CMenuElementUI*>(control);
    // Clicking an entry with children opens its sub-menu, as hovering would.
    if (entry->HasSubMenu()) {
        OnEntryHovered(entry);
        return;
    }
    // Toggled before the record is built, so the record carries the new state.
    if (entry->IsCheckItem()) entry->SetChecked(!entry->IsChecked());
    MenuClickRecord record{entry->GetName(), entry->GetUserData(), entry->GetText(),
                           entry->IsChecked()};
    // Read before the chain closes, so nothing of this menu is read afterwards.
    CWindowWnd* owner = owner_;
    Root()->DestroyMenu();
    // Posts only if the owner's window still exists.
    if (owner && owner->IsWindow()) owner->PostMenuClick(std::move(record));
}

}  // namespace kiv
