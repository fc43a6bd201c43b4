#include "ui/engine/window_host.h"

#include "ui/engine/control.h"
#include "ui/engine/dpi.h"
#include "ui/engine/paint_manager.h"
#include "ui/engine/translucency.h"
#include "ui/engine/window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

namespace kiv {

namespace {
// The key codes Windows code compares with; letters and digits are the same in Qt.
int VirtualKey(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Escape:
            return VK_ESCAPE;
        case Qt::Key_Backspace:
            return VK_BACK;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return VK_RETURN;
        default:
            return qtKey;
    }
}
}  // namespace

WindowHost::WindowHost(CWindowWnd* owner, CPaintManagerUI* pm, QWidget* parent,
                       Qt::WindowFlags flags)
    : QWidget(parent, flags), owner_(owner), pm_(pm) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

WindowHost::~WindowHost() {
    if (CWindowWnd* owner = owner_) {
        owner_ = nullptr;
        owner->HostDestroyed();
    }
}

void WindowHost::SetRoot(CControlUI* root) {
    root_ = root;
    if (!root_) return;
    root_->setParent(this);
    root_->setGeometry(ClientRect());
    if (root_->IsVisible()) root_->show();
}

void WindowHost::SetShadow(int margin, const QColor& color) {
    const QSize client = ClientRect().size();
    // Where nothing blends the shadow with what lies beneath, it would be a
    // black frame: no shadow then.
    shadow_ = TranslucencyAvailable() ? qMax(0, margin) : 0;
    shadowColor_ = color;
    if (shadow_ > 0) setAttribute(Qt::WA_TranslucentBackground);
    ResizeClient(client);
}

void WindowHost::ResizeClient(const QSize& client) {
    resize(client.width() + 2 * shadow_, client.height() + 2 * shadow_);
    // A hidden window gets no resize event until it shows; place the root now.
    if (root_) root_->SetPos(ClientRect());
}

QRect WindowHost::ClientRect() const {
    return rect().adjusted(shadow_, shadow_, -shadow_, -shadow_);
}

void WindowHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (root_) {
        root_->SetPos(ClientRect());
        if (pm_ && !pm_->Attributes().roundCorner.isEmpty()) {
            const QSize rc = pm_->Attributes().roundCorner;
            QPainterPath path;
            path.addRoundedRect(QRectF(root_->rect()), CDPI::Scale(rc.width()) / 2.0,
                                CDPI::Scale(rc.height()) / 2.0);
            root_->setMask(QRegion(path.toFillPolygon().toPolygon()));
        }
    }
}

void WindowHost::paintEvent(QPaintEvent*) {
    if (shadow_ <= 0) return;
    // A soft edge: rings whose alpha falls off towards the outside.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRect client = ClientRect();
    for (int i = shadow_; i > 0; --i) {
        QColor c = shadowColor_;
        c.setAlphaF(shadowColor_.alphaF() * (1.0 - double(i) / (shadow_ + 1)) / shadow_ * 2);
        p.setBrush(c);
        p.drawRoundedRect(client.adjusted(-i, -i, i, i), i, i);
    }
}

void WindowHost::keyPressEvent(QKeyEvent* event) {
    if (!owner_) return QWidget::keyPressEvent(event);
    owner_->Dispatch(WM_KEYDOWN, static_cast<WPARAM>(VirtualKey(event->key())), 0);
    event->accept();
}

void WindowHost::closeEvent(QCloseEvent* event) {
    // We decide when the widget goes: Qt's close request becomes the
    // system-menu Close (a pop-up closing by an outside click just goes).
    event->ignore();
    if (!owner_) return;
    CWindowWnd* owner = owner_;
    if (windowFlags().testFlag(Qt::Popup)) {
        owner->DestroyWindow();
        return;
    }
    // An open question holds its owner: closing the owner now would pull
    // the window out from under the code that waits for the answer. The
    // question comes to the front instead.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != this) {
        modal->raise();
        modal->activateWindow();
        return;
    }
    owner->Dispatch(WM_SYSCOMMAND, SC_CLOSE, 0);
}

void WindowHost::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (owner_) owner_->Dispatch(WM_SHOWWINDOW, 1, 0);
}

void WindowHost::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (owner_) owner_->Dispatch(WM_SHOWWINDOW, 0, 0);
}

bool WindowHost::InCaption(const QPoint& pt) const {
    if (!pm_) return false;
    int l, t, r, b;
    pm_->Attributes().caption.getCoords(&l, &t, &r, &b);
    if (b <= t) return false;
    const int w = ClientRect().width();
    return pt.x() >= CDPI::Scale(l) && pt.x() < w - CDPI::Scale(r) && pt.y() >= CDPI::Scale(t) &&
           pt.y() < CDPI::Scale(b);
}

Qt::Edges WindowHost::SizeEdges(const QPoint& pt) const {
    Qt::Edges edges;
    if (!pm_ || isMaximized()) return edges;
    int l, t, r, b;
    pm_->Attributes().sizeBox.getCoords(&l, &t, &r, &b);
    const QRect c = ClientRect();
    if (l > 0 && pt.x() < CDPI::Scale(l)) edges |= Qt::LeftEdge;
    if (r > 0 && pt.x() >= c.width() - CDPI::Scale(r)) edges |= Qt::RightEdge;
    if (t > 0 && pt.y() < CDPI::Scale(t)) edges |= Qt::TopEdge;
    if (b > 0 && pt.y() >= c.height() - CDPI::Scale(b)) edges |= Qt::BottomEdge;
    return edges;
}

void WindowHost::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const QPoint pt = event->position().toPoint() - ClientRect().topLeft();
    const Qt::Edges edges = SizeEdges(pt);
    if (edges) {
        if (!windowHandle() || !windowHandle()->startSystemResize(edges)) {
            drag_ = Drag::Resize;
            dragEdges_ = edges;
            dragStart_ = event->globalPosition().toPoint();
            dragGeometry_ = geometry();
        }
        return;
    }
    if (InCaption(pt)) {
        // The move starts once the pointer travels: handing the pointer to the
        // window manager at the press would swallow the second click of a
        // double click on the caption.
        drag_ = Drag::Pending;
        dragStart_ = event->globalPosition().toPoint();
        dragGeometry_ = geometry();
        return;
    }
    QWidget::mousePressEvent(event);
}

void WindowHost::mouseMoveEvent(QMouseEvent* event) {
    const QPoint delta = event->globalPosition().toPoint() - dragStart_;
    if (drag_ == Drag::Pending && !(event->buttons() & Qt::LeftButton)) {
        drag_ = Drag::None;
    } else if (drag_ == Drag::Pending &&
               delta.manhattanLength() >= QApplication::startDragDistance()) {
        const bool system = windowHandle() && windowHandle()->startSystemMove();
        drag_ = system ? Drag::None : Drag::Move;
        if (system) return;
    }
    if (drag_ == Drag::Pending) return;
    if (drag_ == Drag::Move) {
        move(dragGeometry_.topLeft() + delta);
    } else if (drag_ == Drag::Resize) {
        QRect g = dragGeometry_;
        const QSize min = minimumSize();
        if (dragEdges_ & Qt::LeftEdge)
            g.setLeft(qMin(g.left() + delta.x(), g.right() - min.width()));
        if (dragEdges_ & Qt::RightEdge) g.setRight(g.right() + delta.x());
        if (dragEdges_ & Qt::TopEdge)
            g.setTop(qMin(g.top() + delta.y(), g.bottom() - min.height()));
        if (dragEdges_ & Qt::BottomEdge) g.setBottom(g.bottom() + delta.y());
        setGeometry(g);
    } else {
        const Qt::Edges e = SizeEdges(event->position().toPoint() - ClientRect().topLeft());
        if ((e & Qt::LeftEdge && e & Qt::TopEdge) || (e & Qt::RightEdge && e & Qt::BottomEdge))
            setCursor(Qt::SizeFDiagCursor);
        else if ((e & Qt::RightEdge && e & Qt::TopEdge) || (e & Qt::LeftEdge && e & Qt::BottomEdge))
            setCursor(Qt::SizeBDiagCursor);
        else if (e & (Qt::LeftEdge | Qt::RightEdge))
            setCursor(Qt::SizeHorCursor);
        else if (e & (Qt::TopEdge | Qt::BottomEdge))
            setCursor(Qt::SizeVerCursor);
        else
            unsetCursor();
    }
}

void WindowHost::mouseReleaseEvent(QMouseEvent* event) {
    drag_ = Drag::None;
    QWidget::mouseReleaseEvent(event);
}

void WindowHost::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint pt = event->position().toPoint() - ClientRect().topLeft();
    if (owner_ && event->button() == Qt::LeftButton && InCaption(pt) && pm_ && !SizeEdges(pt)) {
        // Only resizable windows (with a size box) toggle on a caption double click.
        int l, t, r, b;
        pm_->Attributes().sizeBox.getCoords(&l, &t, &r, &b);
        if (l || t || r || b)
            owner_->Dispatch(WM_SYSCOMMAND, isMaximized() ? SC_RESTORE : SC_MAXIMIZE, 0);
    }
}

}  // namespace kiv
