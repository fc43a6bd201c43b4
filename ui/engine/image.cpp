#include "ui/engine/image.h"

#include "ui/engine/attributes.h"
#include "ui/engine/resources.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kiv {

namespace {

// A rectangle written at 100 % as l,t,r,b, in the pixels of a picture of this scale.
QRect ScaledEdges(const QRect& r, double scale) {
    if (scale == 1.0) return r;
    auto px = [scale](int v) { return static_cast<int>(std::lround(v * scale)); };
    const int l = px(r.left()), t = px(r.top());
    const int rr = px(r.left() + r.width()), b = px(r.top() + r.height());
    return QRect(l, t, rr - l, b - t);
}

bool ParseEdgesRect(const QString& v, QRect* out) {
    attr::Edges e;
    if (!attr::ParseEdges(v, &e)) return false;
    *out = QRect(e.l, e.t, e.r - e.l, e.b - e.t);
    return true;
}

// Draws src (picture pixels) of image into dst (layout units), stretched or
// tiled; a tile is the source's size in layout units.
void DrawPart(QPainter& p, const QRect& dst, const QImage& img, const QRect& src, bool xTiled,
              bool yTiled) {
    if (dst.width() <= 0 || dst.height() <= 0 || src.width() <= 0 || src.height() <= 0) return;
    if (!xTiled && !yTiled) {
        p.drawImage(dst, img, src);
        return;
    }
    const double scale = img.devicePixelRatio();
    const int stepX =
        xTiled ? std::max(1, static_cast<int>(std::lround(src.width() / scale))) : dst.width();
    const int stepY =
        yTiled ? std::max(1, static_cast<int>(std::lround(src.height() / scale))) : dst.height();
    p.save();
    p.setClipRect(dst, Qt::IntersectClip);
    for (int y = dst.top(); y < dst.bottom() + 1; y += stepY) {
        for (int x = dst.left(); x < dst.right() + 1; x += stepX) {
            p.drawImage(QRect(x, y, stepX, stepY), img, src);
        }
    }
    p.restore();
}

}  // namespace

bool ParseImageDescription(const QString& text, ImageDescription* out) {
    *out = ImageDescription();
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    if (!t.contains(QLatin1Char('='))) {
        out->file = t;
        return true;
    }
    bool ok = true;
    const auto pairs = attr::ParseList(t, &ok);
    if (!ok) attr::Warn(QStringLiteral("picture description is malformed: %1").arg(t));
    for (const auto& [rawKey, value] : pairs) {
        const QString key = rawKey.trimmed().toLower();
        bool good = true;
        if (key == QLatin1String("file")) {
            out->file = value.trimmed();
        } else if (key == QLatin1String("restype")) {
            out->fullPath =
                value.trimmed().compare(QLatin1String("fullpath"), Qt::CaseInsensitive) == 0;
        } else if (key == QLatin1String("dest")) {
            good = out->hasDest = ParseEdgesRect(value, &out->dest);
        } else if (key == QLatin1String("source")) {
            good = out->hasSource = ParseEdgesRect(value, &out->source);
        } else if (key == QLatin1String("corner")) {
            good = out->hasCorner = attr::ParseMargins(value, &out->corner);
        } else if (key == QLatin1String("mask")) {
            good = attr::ParseColor(value, &out->mask);
        } else if (key == QLatin1String("fade")) {
            good = attr::ParseInt(value, &out->fade);
            out->fade = qBound(0, out->fade, 255);
        } else if (key == QLatin1String("hole")) {
            out->hole = attr::IsTrue(value);
        } else if (key == QLatin1String("xtiled")) {
            out->xTiled = attr::IsTrue(value);
        } else if (key == QLatin1String("ytiled")) {
            out->yTiled = attr::IsTrue(value);
        } else {
            attr::Warn(QStringLiteral("picture description: unknown key %1").arg(rawKey));
        }
        if (!good)
            attr::Warn(QStringLiteral("picture description: bad value %1='%2'").arg(rawKey, value));
    }
    if (out->file.isEmpty()) {
        attr::Warn(QStringLiteral("picture description names no file: %1").arg(t));
        return false;
    }
    return true;
}

bool DrawImageDescription(QPainter& painter, const QRect& rc, const QString& text) {
    ImageDescription desc;
    if (!ParseImageDescription(text, &desc)) return false;
    return DrawImageDescription(painter, rc, desc);
}

bool DrawImageDescription(QPainter& painter, const QRect& rc, const ImageDescription& desc) {
    // The ratio Qt scales this device by (a window's screen, a grab of it)
    // decides which file is drawn.
    const QPaintDevice* device = painter.device();
    const double ratio = device ? device->devicePixelRatio() : 1.0;
    bool variant = false;
    QImage image = CResourceManager::LoadImage(desc.file, desc.fullPath, ratio, &variant);
    if (image.isNull()) return false;
    // A variant is drawn at its own scale, so its source rectangles are too;
    // the plain file keeps the 100 % numbers. dest and the drawn corners are
    // layout units at every scale.
    const double scale = variant ? image.devicePixelRatio() : 1.0;

    QRect dst = rc;
    if (desc.hasDest) {
        dst = desc.dest.translated(rc.topLeft()).intersected(rc);
        if (dst.isEmpty()) return true;
    }
    QRect src = image.rect();
    if (desc.hasSource) src = ScaledEdges(desc.source, scale).intersected(image.rect());
    if (src.isEmpty()) return true;

    if (desc.mask.isValid()) {
        image = image.convertToFormat(QImage::Format_ARGB32);
        image.setDevicePixelRatio(scale);
        const QRgb mask = desc.mask.rgba();
        for (int y = src.top(); y <= src.bottom(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = src.left(); x <= src.right(); ++x)
                if (line[x] == mask) line[x] = 0;
        }
    }

    painter.save();
    painter.setClipRect(rc, Qt::IntersectClip);
    if (desc.fade < 255) painter.setOpacity(painter.opacity() * desc.fade / 255.0);
    if (!desc.hasCorner || desc.corner.isNull()) {
        DrawPart(painter, dst, image, src, desc.xTiled, desc.yTiled);
    } else {
        // Nine-grid: corners keep their size, edges stretch one way, the
        // centre both (or is skipped with hole).
        const QMargins& c = desc.corner;
        auto inPicture = [scale](int v) { return static_cast<int>(std::lround(v * scale)); };
        const int sl = inPicture(c.left()), st = inPicture(c.top()), sr = inPicture(c.right()),
                  sb = inPicture(c.bottom());
        const int dl = c.left(), dt = c.top(), dr = c.right(), db = c.bottom();
        const int sx[4] = {src.left(), src.left() + sl, src.right() + 1 - sr, src.right() + 1};
        const int sy[4] = {src.top(), src.top() + st, src.bottom() + 1 - sb, src.bottom() + 1};
        const int dx[4] = {dst.left(), dst.left() + dl, dst.right() + 1 - dr, dst.right() + 1};
        const int dy[4] = {dst.top(), dst.top() + dt, dst.bottom() + 1 - db, dst.bottom() + 1};
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                if (desc.hole && row == 1 && col == 1) continue;
                const QRect s(QPoint(sx[col], sy[row]), QPoint(sx[col + 1] - 1, sy[row + 1] - 1));
                const QRect d(QPoint(dx[col], dy[row]), QPoint(dx[col + 1] - 1, dy[row + 1] - 1));
                const bool tile = row == 1 || col == 1;
                DrawPart(painter, d, image, s, tile && desc.xTiled, tile && desc.yTiled);
            }
        }
    }
    painter.restore();
    return true;
}

}  // namespace kiv
