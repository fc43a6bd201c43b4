#pragma once
// CPaintManagerUI: what one window knows about its layout (root control,
// fonts, default styles, window attributes, notifiers), plus the process-wide
// settings of the engine as static functions.

#include "ui/engine/ui_defs.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QMap>
#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

class QWidget;

namespace kiv {

class CControlUI;
class WindowImplBase;

// The window attributes of a layout's <Window> element (100 % pixels).
struct WindowAttributes {
    QSize size;  // initial client size; empty = leave as is
    QSize minInfo, maxInfo;
    // caption and sizeBox hold the four numbers as coordinates (QRect::getCoords):
    // caption l and r are insets from the sides, t and b absolute y values.
    QRect caption;
    QRect sizeBox;  // widths of the resize borders
    QSize roundCorner;
    bool showShadow = false;
    int shadowSize = 0;
    QColor shadowColor = QColor(0, 0, 0, 80);
    QColor defaultFontColor, disabledFontColor;
};

class CPaintManagerUI {
public:
    CPaintManagerUI();
    ~CPaintManagerUI();
    CPaintManagerUI(const CPaintManagerUI&) = delete;
    CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

    // ---- process-wide ----
    // Layouts and pictures from a zip held in memory (copied); false for a
    // truncated or corrupt archive (with a diagnostic).
    static bool SetResourceZip(const void* data, std::size_t size);
    // Layouts and pictures from a folder (tests, development).
    static void SetResourcePath(const QString& folder);
    // The folder beside the executable that Windows code calls the instance path.
    static void SetInstancePath(const QString& folder);
    static QString GetInstancePath();
    // Runs the application's event loop until PostQuitMessage.
    static int MessageLoop();
    static void PostQuitMessage(int code);
    static void SetAllDPI(int dpi);
    // Fonts and styles marked shared="true" reach every window.
    static void AddSharedFont(int id, const QFont& font, bool isDefault);
    static void AddSharedDefaultAttributeList(const QString& tag, const QString& list);
    static QString GetSharedDefaultAttributeList(const QString& tag);
    static void ResetShared();

    // ---- per window ----
    void Init(WindowImplBase* window);
    WindowImplBase* GetWindow() const { return window_; }
    QWidget* GetPaintWindow() const;  // the top-level widget, null before Create
    // Install the root of the control tree (its ownership passes to the window widget).
    bool AttachDialog(CControlUI* root);
    // Forget the root (the window is going); its controls stop notifying.
    void DetachRoot();
    CControlUI* GetRoot() const { return root_; }

    CControlUI* FindControl(const QString& name) const;
    // Inside one subtree only (a list row).
    CControlUI* FindSubControlByName(CControlUI* parent, const QString& name) const;
    // The control under a point of the window (client coordinates), or null.
    CControlUI* FindControl(const QPoint& pt) const;

    void AddNotifier(INotifyUI* notifier);
    void RemoveNotifier(INotifyUI* notifier);
    void SendNotify(CControlUI* sender, const QString& type, WPARAM wParam = 0, LPARAM lParam = 0);
    void SendNotify(TNotifyUI& msg);

    // Fonts: id -> font at 100 % (pixel size unscaled); the default when unknown.
    void AddFont(int id, const QFont& font, bool isDefault);
    QFont GetFont(int id) const;  // scaled to the current DPI
    QFont GetDefaultFont() const { return GetFont(-1); }
    // Attribute lists applied to every element of a tag before its own attributes.
    void AddDefaultAttributeList(const QString& tag, const QString& list);
    QString GetDefaultAttributeList(const QString& tag) const;

    WindowAttributes& Attributes() { return attrs_; }
    const WindowAttributes& Attributes() const { return attrs_; }
    QColor GetDefaultFontColor() const;
    QColor GetDefaultDisabledColor() const;

private:
    WindowImplBase* window_ = nullptr;
    CControlUI* root_ = nullptr;
    std::vector<INotifyUI*> notifiers_;
    QMap<int, QFont> fonts_;
    int defaultFontId_ = -1;
    QHash<QString, QString> defaults_;
    WindowAttributes attrs_;
};

}  // namespace kiv
