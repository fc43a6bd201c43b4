#pragma once
// An animated GIF and the slot that the web view fills.

#include "ui/engine/control.h"
#include "ui/engine/web_view_api.h"

#include <QBuffer>
#include <QPointer>

#include <memory>

class QMovie;

namespace kiv {

class CGifAnimUI : public CControlUI {
public:
    CGifAnimUI();
    ~CGifAnimUI() override;
    QString GetClass() const override { return QStringLiteral("GifAnim"); }
    bool SetAttribute(const QString& name, const QString& value) override;

    // A .gif of the skin (or a full path with restype='fullpath').
    bool LoadGif(const QString& description);
    void PlayGif();
    void PauseGif();
    void StopGif();
    bool IsPlaying() const;
    int FrameCount() const;

protected:
    void PaintBkImage(QPainter& painter) override;

private:
    std::unique_ptr<QBuffer> buffer_;
    std::unique_ptr<QMovie> movie_;
    bool autoPlay_ = true;
};

class CWkeWebkitUI;

// What a window that shows pages hears from its web slot.
class IWkeCallback {
public:
    virtual ~IWkeCallback() = default;
    // result 0: the page loaded; 1: it did not (reason says why).
    virtual void OnPageLoadingFinish(CWkeWebkitUI* control, const QString& url, int result,
                                     const QString& reason) = 0;
    // A text the page handed to the host; the answer goes back to the page.
    virtual QString OnPageMessage(CWkeWebkitUI* control, const QString& text) = 0;
};

// Tag "WkeWebkit". The engine only reserves the area; a web view plugin
// fills it (SetWebView), or any widget does (SetContentWidget), which then
// always fills the control.
class CWkeWebkitUI : public CControlUI, private IWebViewEvents {
public:
    ~CWkeWebkitUI() override;
    QString GetClass() const override { return QStringLiteral("WkeWebkit"); }
    bool SetAttribute(const QString& name, const QString& value) override;
    // Takes ownership (as a child widget); null removes the current one.
    void SetContentWidget(QWidget* widget);
    QWidget* GetContentWidget() const { return content_; }
    // The "url" attribute of the layout, for the plugin to open first.
    QString GetHomeUrl() const { return homeUrl_; }

    // Shows the view's widget in the slot, which then owns it.
    void SetWebView(IWebView* view);
    // The view in the slot; null without one or once its widget is gone.
    IWebView* GetWebView() const;
    // Page events reach callback from now on (null: nobody).
    void SetWkeCallback(IWkeCallback* callback) { callback_ = callback; }
    // Without a view these do nothing.
    void Navigate(const QString& url);
    void Back();
    void Forward();
    void Reload();

protected:
    void SetPos(const QRect& rc) override;

private:
    void OnLoadFinished(const QString& url, bool ok, const QString& reason) override;
    QString OnMessage(const QString& text) override;

    QPointer<QWidget> content_;
    IWebView* view_ = nullptr;  // valid while content_ is its widget
    IWkeCallback* callback_ = nullptr;
    QString homeUrl_;
};

}  // namespace kiv
