/*
 * Plays an animated image from the skin or a file, and hosts a widget, such as a web view's,
 * inside a control. CGifAnimUI reads the bytes into a QBuffer it owns, hands that buffer to a
 * QMovie and repaints on every frame change; PlayGif, PauseGif and StopGif move the movie between
 * running, paused and stopped on frame 0. CWkeWebkitUI keeps its content widget as a child sized
 * to its own rect. It forwards navigation to the view only while that widget lives, and passes the
 * view's load and message events on to the callback.
 */
#include "ui/engine/media.h"

#include "ui/engine/attributes.h"
#include "ui/engine/image.h"
#include "ui/engine/resources.h"

#include <QFile>
#include <QMovie>
#include <QPainter>

namespace kiv {

CGifAnimUI::CGifAnimUI() = default;

CGifAnimUI::~CGifAnimUI() {
    // Playback stops before the members go; movie_ is declared after buffer_, so it is destroyed
    // first and never outlives the buffer it reads.
    if (movie_) movie_->stop();
}

bool CGifAnimUI::SetAttribute(const QString& name, const QString& value) {
    if (name == QLatin1String("bkimage")) {
        LoadGif(value);
        return true;
    }
    if (name == QLatin1String("autoplay")) {
        autoPlay_ = attr::IsTrue(value);
        // With a movie loaded the change applies now; otherwise LoadGif reads autoPlay_ when it
        // builds the next movie.
        if (movie_) autoPlay_ ? PlayGif() : StopGif();
        return true;
    }
    // Accepted and ignored, so it never reaches the base class.
    if (name == QLatin1String("autosize")) return true;
    return CControlUI::SetAttribute(name, value);
}

bool CGifAnimUI::LoadGif(const QString& description) {
    // The old animation is dropped before parsing, so a failed load leaves nothing to paint and
    // PaintBkImage returns early. The movie goes before the buffer it reads from.
    if (movie_) movie_->stop();
    movie_.reset();
    buffer_.reset();
    ImageDescription desc;
    if (!ParseImageDescription(description, &desc)) return false;
    std::optional<QByteArray> bytes;
    // A full path is read from disk; anything else comes from the resource manager. A file that
    // cannot be opened leaves bytes empty and takes the warning path below.
    if (desc.fullPath) {
        QFile f(desc.file);
        if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
    } else {
        bytes = CResourceManager::Load(desc.file);
    }
    if (!bytes) {
        attr::Warn(QStringLiteral("animation %1 is missing").arg(desc.file));
        return false;
    }
    // The buffer must outlive the movie that reads it, so it is owned here and released after
    // movie_.
    buffer_ = std::make_unique<QBuffer>();
    buffer_->setData(*bytes);
    buffer_->open(QIODevice::ReadOnly);
    movie_ = std::make_unique<QMovie>(buffer_.get());
    if (!movie_->isValid()) {
        attr::Warn(QStringLiteral("animation %1 cannot be decoded").arg(desc.file));
        movie_.reset();
        buffer_.reset();
        return false;
    }
    movie_->setCacheMode(QMovie::CacheAll);
    // this is the connection's context object, so the repaint lambda is dropped along with the
    // control.
    connect(movie_.get(), &QMovie::frameChanged, this, [this] { update(); });
    // Shows the first frame even when autoplay is off.
    movie_->jumpToFrame(0);
    if (autoPlay_) movie_->start();
    update();
    return true;
}

void CGifAnimUI::PlayGif() {
    if (movie_) {
        // A paused movie resumes at its current frame instead of restarting.
        if (movie_->state() == QMovie::Paused)
            movie_->setPaused(false);
        else
            movie_->start();
    }
}

void CGifAnimUI::PauseGif() {
    if (movie_ && movie_->state() == QMovie::Running) movie_->setPaused(true);
}

void CGifAnimUI::StopGif() {
    if (movie_) {
        movie_->stop();
        // Rewinds so that a stopped control shows frame 0.
        movie_->jumpToFrame(0);
    }
}

bool CGifAnimUI::IsPlaying() const { return movie_ && movie_->state() == QMovie::Running; }

int CGifAnimUI::FrameCount() const { return movie_ ? movie_->frameCount() : 0; }

void CGifAnimUI::PaintBkImage(QPainter& painter) {
    if (!movie_) return;
    const QImage frame = movie_->currentImage();
    // The frame is stretched to the whole control.
    if (!frame.isNull()) painter.drawImage(rect(), frame);
}

bool CWkeWebkitUI::SetAttribute(const QString& name, const QString& value) {
    // Both names set the same value; the later attribute wins.
    if (name == QLatin1String("url") || name == QLatin1String("homepage")) {
        homeUrl_ = value;
        return true;
    }
    return CControlUI::SetAttribute(name, value);
}

CWkeWebkitUI::~CWkeWebkitUI() {
    // The view's widget goes with this control's children, after this body:
    // nothing it reports on the way out may reach a half-destroyed owner.
    if (IWebView* view = GetWebView()) view->SetEvents(nullptr);
}

void CWkeWebkitUI::SetContentWidget(QWidget* widget) {
    if (content_ == widget) return;
    // The old view is detached before its widget is deleted, so it can no longer report to this
    // control.
    if (IWebView* old = GetWebView()) old->SetEvents(nullptr);
    view_ = nullptr;
    // If the widget was already destroyed elsewhere, the QPointer is null and the delete does
    // nothing.
    delete content_;
    content_ = widget;
    if (content_) {
        // As a child it is destroyed with this control; SetPos keeps it the same size as the
        // control.
        content_->setParent(this);
        content_->setGeometry(rect());
        content_->show();
    }
}

void CWkeWebkitUI::SetWebView(IWebView* view) {
    SetContentWidget(view ? view->Widget() : nullptr);
    // A view is kept only when its widget actually went into the slot.
    view_ = content_ ? view : nullptr;
    if (view_) view_->SetEvents(this);
}

// content_ turns null when the widget dies, so a view whose widget is gone is never handed out.
IWebView* CWkeWebkitUI::GetWebView() const { return content_ ? view_ : nullptr; }

void CWkeWebkitUI::Navigate(const QString& url) {
    if (IWebView* view = GetWebView()) view->Navigate(url);
}

void CWkeWebkitUI::Back() {
    if (IWebView* view = GetWebView()) view->Back();
}

void CWkeWebkitUI::Forward() {
    if (IWebView* view = GetWebView()) view->Forward();
}

void CWkeWebkitUI::Reload() {
    if (IWebView* view = GetWebView()) view->Reload();
}

void CWkeWebkitUI::OnLoadFinished(const QString& url, bool ok, const QString& reason) {
    // ok maps to the callback's result codes: true gives 0, false gives 1.
    if (callback_) callback_->OnPageLoadingFinish(this, url, ok ? 0 : 1, reason);
}

QString CWkeWebkitUI::OnMessage(const QString& text) {
    return callback_ ? callback_->OnPageMessage(this, text) : QString();
}

void CWkeWebkitUI::SetPos(const QRect& rc) {
    CControlUI::SetPos(rc);
    if (content_) content_->setGeometry(rect());
}

}  // namespace kiv
