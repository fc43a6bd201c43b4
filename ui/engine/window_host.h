#pragma once
// The top-level widget of a skin window (internal to the engine): holds the
// root control, drags by the caption band, resizes by the size box, draws
// the shadow and turns Qt's window events into window messages.

#include <QPoint>
#include <QRect>
#include <QWidget>

namespace kiv {

class CWindowWnd;
class CControlUI;
class CPaintManagerUI;

class WindowHost : public QWidget {
public:
    WindowHost(CWindowWnd* owner, CPaintManagerUI* pm, QWidget* parent, Qt::WindowFlags flags);
    // Deleted while its window still holds it: the window is told first.
    ~WindowHost() override;

    CWindowWnd* owner() const { return owner_; }
    void Detach() {
        owner_ = nullptr;
        pm_ = nullptr;
    }
    void SetRoot(CControlUI* root);
    // Width of the shadow around the client area (0 without shadow).
    int ShadowMargin() const { return shadow_; }
    void SetShadow(int margin, const QColor& color);
    // Client size (root area) in actual pixels.
    void ResizeClient(const QSize& client);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QRect ClientRect() const;
    bool InCaption(const QPoint& clientPt) const;
    Qt::Edges SizeEdges(const QPoint& clientPt) const;

    CWindowWnd* owner_;
    CPaintManagerUI* pm_;
    CControlUI* root_ = nullptr;
    int shadow_ = 0;
    QColor shadowColor_;
    // Manual drag or resize where the platform cannot do it; Pending: pressed
    // on the caption, not moved far enough yet to be a drag.
    enum class Drag { None, Pending, Move, Resize } drag_ = Drag::None;
    Qt::Edges dragEdges_;
    QPoint dragStart_;
    QRect dragGeometry_;
};

}  // namespace kiv
