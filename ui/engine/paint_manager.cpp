/*
 * Holds per-window paint state and process-wide shared state for the skin engine. G() keeps fonts,
 * default attribute lists and the instance path shared by all windows. Each CPaintManagerUI has
 * its own fonts, defaults, root control and notifier list, and lookups try the window's table
 * before the shared one. A window calls Init and then AttachDialog with its root; SendNotify fans
 * each notification out to the registered notifiers.
 */
#include "ui/engine/paint_manager.h"

#include "ui/engine/control.h"
#include "ui/engine/dpi.h"
#include "ui/engine/resources.h"
#include "ui/engine/window.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>

namespace kiv {

namespace {
struct Shared {
    QMap<int, QFont> fonts;
    int defaultFontId = -1;
    QHash<QString, QString> defaults;
    QString instancePath;
};
Shared& G() {
    // Created on first use and shared by every manager in the process.
    static Shared s;
    return s;
}
// Unscaled pixel size for a font that has none.
constexpr int kDefaultFontPixels = 12;
}  // namespace

bool CPaintManagerUI::SetResourceZip(const void* data, std::size_t size) {
    return CResourceManager::SetResourceZip(data, size);
}

void CPaintManagerUI::SetResourcePath(const QString& folder) {
    CResourceManager::SetResourcePath(folder);
}

void CPaintManagerUI::SetInstancePath(const QString& folder) { G().instancePath = folder; }
QString CPaintManagerUI::GetInstancePath() { return G().instancePath; }

int CPaintManagerUI::MessageLoop() { return QApplication::exec(); }

void CPaintManagerUI::PostQuitMessage(int code) {
    // Queued, as a posted quit: the handler that asks finishes first.
    QTimer::singleShot(0, qApp, [code] { QCoreApplication::exit(code); });
}

void CPaintManagerUI::SetAllDPI(int dpi) { CDPI::SetAllDPI(dpi); }

void CPaintManagerUI::AddSharedFont(int id, const QFont& font, bool isDefault) {
    // An existing font with the same id is replaced.
    G().fonts.insert(id, font);
    if (isDefault) G().defaultFontId = id;
}

void CPaintManagerUI::AddSharedDefaultAttributeList(const QString& tag, const QString& list) {
    // Tags are lowercased, so lookups ignore case.
    G().defaults.insert(tag.toLower(), list);
}

QString CPaintManagerUI::GetSharedDefaultAttributeList(const QString& tag) {
    return G().defaults.value(tag.toLower());
}

// The instance path survives a reset; only fonts and defaults are cleared.
void CPaintManagerUI::ResetShared() {
    G().fonts.clear();
    G().defaultFontId = -1;
    G().defaults.clear();
}

CPaintManagerUI::CPaintManagerUI() = default;
CPaintManagerUI::~CPaintManagerUI() = default;

void CPaintManagerUI::Init(WindowImplBase* window) { window_ = window; }

QWidget* CPaintManagerUI::GetPaintWindow() const { return window_ ? window_->GetHWND() : nullptr; }

bool CPaintManagerUI::AttachDialog(CControlUI* root) {
    // A null root is refused and leaves the current root in place.
    if (!root) return false;
    root_ = root;
    root->SetManager(this, nullptr);
    return true;
}

void CPaintManagerUI::DetachRoot() {
    if (root_) root_->SetManager(nullptr, nullptr);
    root_ = nullptr;
}

CControlUI* CPaintManagerUI::FindControl(const QString& name) const {
    // An empty name never matches.
    if (!root_ || name.isEmpty()) return nullptr;
    return root_->FindSubControl(name);
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent, const QString& name) const {
    if (!parent || name.isEmpty()) return nullptr;
    return parent->FindSubControl(name);
}

CControlUI* CPaintManagerUI::FindControl(const QPoint& pt) const {
    if (!root_) return nullptr;
    QWidget* w = root_->childAt(pt);
    // No child under pt means the point is on the root itself or outside it.
    if (!w) return root_->rect().contains(pt) ? root_ : nullptr;
    while (w && !dynamic_cast<CControlUI*>(w)) w = w->parentWidget();
    return dynamic_cast<CControlUI*>(w);
}

void CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
    // Null and duplicate notifiers are ignored, so each is called once per message.
    if (notifier && std::find(notifiers_.begin(), notifiers_.end(), notifier) == notifiers_.end())
        notifiers_.push_back(notifier);
}

void CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
    notifiers_.erase(std::remove(notifiers_.begin(), notifiers_.end(), notifier), notifiers_.end());
}

void CPaintManagerUI::SendNotify(CControlUI* sender, const QString& type, WPARAM wParam,
                                 LPARAM lParam) {
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = sender;
    msg.wParam = wParam;
    msg.lParam = lParam;
    SendNotify(msg);
}

void CPaintManagerUI::SendNotify(TNotifyUI& msg) {
    // A notifier may close the window; walk a copy.
    const std::vector<INotifyUI*> notifiers = notifiers_;
    for (INotifyUI* n : notifiers) {
        // Skips notifiers removed by an earlier call in this round; ones added during the round
        // wait for the next message.
        if (std::find(notifiers_.begin(), notifiers_.end(), n) == notifiers_.end()) continue;
        n->Notify(msg);
    }
}

void CPaintManagerUI::AddFont(int id, const QFont& font, bool isDefault) {
    fonts_.insert(id, font);
    if (isDefault) defaultFontId_ = id;
}

QFont CPaintManagerUI::GetFont(int id) const {
    QFont f;
    auto pick = [&](const QMap<int, QFont>& fonts, int fid) {
        auto it = fonts.constFind(fid);
        if (it == fonts.constEnd()) return false;
        f = *it;
        return true;
    };
    // Order: this window's font id, the shared font id, this window's default, the shared default,
    // then the application font at 12 pixels.
    if (!pick(fonts_, id) && !pick(G().fonts, id) && !pick(fonts_, defaultFontId_) &&
        !pick(G().fonts, G().defaultFontId)) {
        f = QApplication::font();
        f.setPixelSize(kDefaultFontPixels);
    }
    // A font sized in points has pixelSize() -1 and becomes 12 scaled; the result is never below
    // 1.
    f.setPixelSize(
        std::max(1, CDPI::Scale(f.pixelSize() > 0 ? f.pixelSize() : kDefaultFontPixels)));
    return f;
}

void CPaintManagerUI::AddDefaultAttributeList(const QString& tag, const QString& list) {
    defaults_.insert(tag.toLower(), list);
}

QString CPaintManagerUI::GetDefaultAttributeList(const QString& tag) const {
    const QString key = tag.toLower();
    auto it = defaults_.constFind(key);
    // This window's list wins, then the shared one, otherwise an empty string.
    if (it != defaults_.constEnd()) return *it;
    return G().defaults.value(key);
}

QColor CPaintManagerUI::GetDefaultFontColor() const { return attrs_.defaultFontColor; }
QColor CPaintManagerUI::GetDefaultDisabledColor() const { return attrs_.disabledFontColor; }

}  // namespace kiv
