#pragma once
// Picture descriptions: a plain path, or key='value' pairs
// ("file='a.png' source='0,0,44,44' dest='2,2,46,46' corner='4,4,4,4'
// restype='fullpath'"). Rectangles are written at 100 %.

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QRect>
#include <QString>

class QPainter;

namespace kiv {

struct ImageDescription {
    QString file;
    bool fullPath = false;  // restype='fullpath': a file of the file system
    bool hasDest = false, hasSource = false, hasCorner = false;
    QRect dest;       // inside the control (without it: the whole control)
    QRect source;     // part of the picture (without it: all of it)
    QMargins corner;  // nine-grid edge widths
    QColor mask;      // pixels of exactly this colour become transparent
    int fade = 255;
    bool hole = false, xTiled = false, yTiled = false;
};

// Parses a description; false (with a diagnostic) when it names no file.
// Unknown keys are reported and skipped.
bool ParseImageDescription(const QString& text, ImageDescription* out);

// Draws into the control rectangle rc (layout units), from the file that the
// painter's device pixel ratio calls for; false when the picture is missing.
bool DrawImageDescription(QPainter& painter, const QRect& rc, const QString& text);
bool DrawImageDescription(QPainter& painter, const QRect& rc, const ImageDescription& desc);

}  // namespace kiv
