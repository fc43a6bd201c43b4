// kiv_skin_painter OUT_DIR
// Paints every picture of the skin at 100, 125 and 200 % ("name.png",
// "name@125.png", "name@200.png") and the loading animation as GIFs, into
// OUT_DIR/<folder>/…, which the build packs into the skin archive.

#include "canvas.h"
#include "gif_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTextStream>

#include <cmath>

namespace {

using namespace kivtools;

struct Scale {
    double factor;
    const char* suffix;
};
constexpr Scale kScales[] = {{1.0, ""}, {1.25, "@125"}, {2.0, "@200"}};

QString Variant(const QString& path, const char* suffix) {
    const qsizetype dot = path.lastIndexOf('.');
    return path.left(dot) + suffix + path.mid(dot);
}

int Scaled(int v, double f) { return static_cast<int>(std::lround(v * f)); }

bool Save(const QString& root, const QString& rel, const QByteArray& bytes) {
    const QString full = QDir(root).filePath(rel);
    QDir().mkpath(QFileInfo(full).path());
    QFile f(full);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool Paint(const QString& root, const Picture& pic, const Scale& s) {
    const int w = Scaled(pic.width, s.factor), h = Scaled(pic.height, s.factor);
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(double(w) / pic.width, double(h) / pic.height);
        pic.paint(p);
    }
    const QString full = QDir(root).filePath(Variant(pic.path, s.suffix));
    QDir().mkpath(QFileInfo(full).path());
    return img.save(full, "PNG");
}

// A turning arc with a fading tail, drawn opaque on the cover ground so the
// GIF needs no transparency; the palette runs from the ground to the accent.
QByteArray LoadingGif(int size) {
    constexpr int kFrames = 12;
    constexpr int kShades = 64;
    GifAnimation a;
    a.width = a.height = size;
    a.delayCentiseconds = 8;
    for (int i = 0; i < kShades; ++i)
        a.palette.push_back(Mix(colors::kCoverGround, colors::kAccent, double(i) / (kShades - 1)));
    const QColor g = colors::kCoverGround, c = colors::kAccent;
    const double len2 = std::pow(c.red() - g.red(), 2) + std::pow(c.green() - g.green(), 2) +
                        std::pow(c.blue() - g.blue(), 2);
    for (int f = 0; f < kFrames; ++f) {
        QImage img(size, size, QImage::Format_RGB32);
        img.fill(g);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(size / 31.0, size / 31.0);
            const QRectF ring(4.5, 4.5, 22, 22);
            p.setPen(QPen(Mix(g, c, 0.18), 3));
            p.drawEllipse(ring);
            // The head and a tail of fading pieces behind it.
            for (int k = 0; k < 10; ++k) {
                QColor piece = c;
                piece.setAlphaF(1.0 - k / 10.0);
                p.setPen(QPen(piece, 3, Qt::SolidLine, k == 0 ? Qt::RoundCap : Qt::FlatCap));
                const int start = -f * 30 + 90 + k * 24;
                p.drawArc(ring, start * 16, 24 * 16);
            }
        }
        QByteArray idx(size * size, '\0');
        for (int y = 0; y < size; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < size; ++x) {
                const double t = ((qRed(line[x]) - g.red()) * (c.red() - g.red()) +
                                  (qGreen(line[x]) - g.green()) * (c.green() - g.green()) +
                                  (qBlue(line[x]) - g.blue()) * (c.blue() - g.blue())) /
                                 len2;
                idx[y * size + x] = static_cast<char>(
                    std::clamp<long>(std::lround(t * (kShades - 1)), 0, kShades - 1));
            }
        }
        a.frames.push_back(idx);
    }
    return EncodeGif(a);
}

}  // namespace

int main(int argc, char** argv) {
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: kiv_skin_painter OUT_DIR\n";
        return 2;
    }
    const QString root = QFile::decodeName(argv[1]);
    // Start clean so a picture dropped from the list leaves the archive too.
    QDir(root).removeRecursively();
    QDir().mkpath(root);

    std::vector<Picture> pictures;
    AddButtonPictures(pictures);
    AddImagePictures(pictures);
    AddLoginPictures(pictures);
    int failures = 0;
    for (const Picture& pic : pictures)
        for (const Scale& s : kScales)
            if (!Paint(root, pic, s)) {
                err << "cannot write " << Variant(pic.path, s.suffix) << "\n";
                ++failures;
            }
    for (const Scale& s : kScales) {
        const QString rel = Variant("gif/gif_loading.gif", s.suffix);
        const QByteArray gif = LoadingGif(Scaled(31, s.factor));
        if (gif.isEmpty() || !Save(root, rel, gif)) {
            err << "cannot write " << rel << "\n";
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
