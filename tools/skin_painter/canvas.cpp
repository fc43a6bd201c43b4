/*
 * Shared drawing helpers for the skin pictures. Strip turns a per-state cell painter into one
 * picture with the cells side by side. FillRoundRect and StrokePath set the pen and brush
 * themselves, so callers need not reset the painter between shapes. They do leave those settings
 * in place for the calls that follow.
 */
#include "canvas.h"

namespace kivtools {

Picture Strip(const QString& path, int cells, int cellW, int cellH, const CellFn& cell) {
    // The width is cells x cellW; three 28-wide cells give 84. Each cell gets its own save,
    // translate and clip, so it cannot paint into its neighbours or leak painter state to the next
    // cell.
    return {path, cells * cellW, cellH, [=](QPainter& p) {
                for (int i = 0; i < cells; ++i) {
                    p.save();
                    p.translate(i * cellW, 0);
                    p.setClipRect(QRectF(0, 0, cellW, cellH));
                    cell(p, i);
                    p.restore();
                }
            }};
}

void FillRoundRect(QPainter& p, const QRectF& r, qreal radius, const QColor& c) {
    // Leaves the pen as NoPen and the brush as c; some callers draw their next shape relying on
    // that.
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(r, radius, radius);
}

void StrokePath(QPainter& p, const QPainterPath& path, const QColor& c, qreal width) {
    p.setBrush(Qt::NoBrush);
    // Round caps and joins; the brush is left as NoBrush afterwards.
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

QColor Mix(const QColor& a, const QColor& b, qreal t) {
    // Linear blend of every channel, rounded to nearest: t = 0 gives a and t = 1 gives b. Example:
    // channels 0 and 255 at t = 0.5 give 128.
    auto m = [t](int x, int y) { return static_cast<int>(x + (y - x) * t + 0.5); };
    return QColor(m(a.red(), b.red()), m(a.green(), b.green()), m(a.blue(), b.blue()),
                  m(a.alpha(), b.alpha()));
}

}  // namespace kivtools
