#pragma once
// Shared helpers of the skin painter: the palette of the skin and the way one
// picture is drawn once in 100 % units and written at every scale.

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <functional>
#include <vector>

namespace kivtools {

// The skin's colours: a dark green-black ground, slate rows, one green accent.
namespace colors {
inline const QColor kGround(0x0b, 0x15, 0x11);
inline const QColor kCaption(0x10, 0x1e, 0x19);
inline const QColor kPanel(0x16, 0x22, 0x1d);
inline const QColor kRow(0x27, 0x2d, 0x34);
inline const QColor kCoverGround(0x1d, 0x22, 0x28);
inline const QColor kAccent(0x1b, 0xb4, 0x6c);
inline const QColor kAccentHot(0x2a, 0xc8, 0x7e);
inline const QColor kAccentPushed(0x15, 0x96, 0x59);
inline const QColor kText(0xe4, 0xea, 0xe7);
inline const QColor kTextDim(0x8d, 0x99, 0x93);
inline const QColor kLine(0x34, 0x3e, 0x3a);
inline const QColor kDanger(0xe5, 0x53, 0x3d);
inline const QColor kWarn(0xf2, 0xa3, 0x1b);
inline const QColor kInfo(0x3b, 0x8f, 0xe4);
inline const QColor kQq(0x2d, 0x9c, 0xf0);
inline const QColor kWechat(0x2b, 0xc2, 0x4f);
}  // namespace colors

// Draws one picture in 100 % units into a painter already scaled.
using PaintFn = std::function<void(QPainter&)>;
// Draws one cell of a state strip: 0 normal, 1 hot, 2 pushed.
using CellFn = std::function<void(QPainter&, int state)>;

struct Picture {
    QString path;   // inside the skin, e.g. "default/button/btn_close.png"
    int width = 0;  // 100 % size
    int height = 0;
    PaintFn paint;
};

// A strip of cells side by side, each cellW x cellH.
Picture Strip(const QString& path, int cells, int cellW, int cellH, const CellFn& cell);

// Common shapes.
void FillRoundRect(QPainter& p, const QRectF& r, qreal radius, const QColor& c);
void StrokePath(QPainter& p, const QPainterPath& path, const QColor& c, qreal width);
QColor Mix(const QColor& a, const QColor& b, qreal t);

// Every picture of the skin, grouped by what draws them.
void AddButtonPictures(std::vector<Picture>& out);
void AddImagePictures(std::vector<Picture>& out);
void AddLoginPictures(std::vector<Picture>& out);

}  // namespace kivtools
