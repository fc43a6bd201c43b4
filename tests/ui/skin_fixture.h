#pragma once
// Helpers for the skin engine's tests: an application object, a throw-away
// skin (folder or zip made with libzip), pictures and captured diagnostics.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QMap>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

// Readable rectangles in failure messages.
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << "QRect(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
}
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace uitest {

// The QApplication every widget test needs (offscreen platform under CTest).
void EnsureApp();

// Files of a skin: path inside the skin -> bytes.
using SkinFiles = QMap<QString, QByteArray>;

// A zip archive of the files, made in memory.
QByteArray MakeZip(const SkinFiles& files);
// A PNG of w x h filled with one colour.
QByteArray SolidPng(int w, int h, const QColor& color);
// A PNG strip of frames, frame i of width fw filled with colors[i].
QByteArray StripPng(int fw, int h, const QList<QColor>& colors);

// Diagnostics written with qWarning while alive.
class CaptureWarnings {
public:
    CaptureWarnings();
    ~CaptureWarnings();
    QStringList lines() const;
    bool contains(const QString& text) const;
};

// Points the engine at a zip of these files for one test; the main monitor
// reads 96 DPI unless a test says otherwise.
class SkinTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void UseSkin(const SkinFiles& files);
    // Processes events for ms milliseconds.
    static void Pump(int ms = 0);
};

}  // namespace uitest
