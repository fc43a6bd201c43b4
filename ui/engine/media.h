#pragma once
// An animated GIF and the slot that the web view fills.

#include "ui/engine/control.h"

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

// Tag "WkeWebkit". The engine only reserves the area; the web view plugin puts
// its widget in with SetContentWidget, which then always fills the control.
class CWkeWebkitUI : public CControlUI {
public:
    QString GetClass() const override { return QStringLiteral("WkeWebkit"); }
    bool SetAttribute(const QString& name, const QString& value) override;
    // Takes ownership (as a child widget); null removes the current one.
    void SetContentWidget(QWidget* widget);
    QWidget* GetContentWidget() const { return content_; }
    // The "url" attribute of the layout, for the plugin to open first.
    QString GetHomeUrl() const { return homeUrl_; }

protected:
    void SetPos(const QRect& rc) override;

private:
    QPointer<QWidget> content_;
    QString homeUrl_;
};

}  // namespace kiv
