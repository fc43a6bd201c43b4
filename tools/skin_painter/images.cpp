// Status pictures, logos, message marks and illustrations.

#include "canvas.h"

#include <QtMath>

namespace kivtools {
namespace {

using namespace colors;

// The product's mark: a rounded green tile with a play triangle inside a
// turning arrow, that is, a video going round into another form.
void Logo(QPainter& p, qreal size) {
    // Draws in a 64-unit box scaled to size; size 24 gives a factor of 0.375. save and restore
    // keep the scale from reaching the caller.
    p.save();
    p.scale(size / 64.0, size / 64.0);
    QLinearGradient g(0, 0, 64, 64);
    g.setColorAt(0, kAccentHot);
    g.setColorAt(1, kAccentPushed.darker(110));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 14, 14);
    // A ring turning anticlockwise, ending in an arrowhead along its path.
    const QPointF centre(32, 32);
    // A radius of 19 matches the 38-wide arc rectangle centred on 32,32. The arc starts at 140°
    // and sweeps 280° anticlockwise, ending at 420°, which is 60°.
    const qreal radius = 19, start = 140, sweep = 280;
    QPainterPath ring;
    ring.arcMoveTo(QRectF(13, 13, 38, 38), start);
    ring.arcTo(QRectF(13, 13, 38, 38), start, sweep);
    StrokePath(p, ring, QColor(255, 255, 255, 235), 4.2);
    const qreal end = qDegreesToRadians(start + sweep);
    // Qt's y axis points down, so the sine is negated. At 60° the arc end is about 41.5, 15.5.
    const QPointF at = centre + QPointF(radius * qCos(end), -radius * qSin(end));
    // The derivative of (cos a, -sin a) is the tangent pointing towards increasing angle in screen
    // coordinates.
    const QPointF along(-qSin(end), -qCos(end));  // direction of travel
    const QPointF out(qCos(end), -qSin(end));     // away from the centre
    QPainterPath head;
    // The tip is 7 units ahead of the arc end. The base sits 1.5 units behind and 5.5 units either
    // side of the ring, so the head is wider than the 4.2-unit stroke.
    head.moveTo(at + along * 7);
    head.lineTo(at + out * 5.5 - along * 1.5);
    head.lineTo(at - out * 5.5 - along * 1.5);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawPath(head);
    QPainterPath tri;
    tri.moveTo(27, 23);
    tri.lineTo(42, 32);
    tri.lineTo(27, 41);
    tri.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(tri);
    p.restore();
}

// A round mark for the message dialog: colour and glyph by kind.
Picture MessageMark(const QString& name, const QColor& c, char glyph) {
    // These marks live under images/ rather than default/images/. The '!' kind draws a triangle
    // instead of a circle and returns early.
    return {"images/" + name + ".png", 40, 40, [=](QPainter& p) {
                p.setPen(Qt::NoPen);
                p.setBrush(c);
                if (glyph == '!') {
                    QPainterPath tri;
                    tri.moveTo(20, 3.5);
                    tri.lineTo(37.5, 35);
                    tri.lineTo(2.5, 35);
                    tri.closeSubpath();
                    // The brush is already c, so this fills the triangle while the 3-unit
                    // round-join pen rounds its corners.
                    p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                    p.drawPath(tri);
                    QPainterPath bar;
                    bar.moveTo(20, 14);
                    bar.lineTo(20, 24.5);
                    StrokePath(p, bar, Qt::white, 3.2);
                    p.setPen(Qt::NoPen);
                    p.setBrush(Qt::white);
                    p.drawEllipse(QPointF(20, 30), 1.9, 1.9);
                    return;
                }
                // Every kind other than '!' sits on a filled 36-unit circle.
                p.drawEllipse(QRectF(2, 2, 36, 36));
                QPainterPath g;
                if (glyph == 'x') {
                    g.moveTo(13.5, 13.5);
                    g.lineTo(26.5, 26.5);
                    g.moveTo(26.5, 13.5);
                    g.lineTo(13.5, 26.5);
                    StrokePath(p, g, Qt::white, 3.2);
                } else if (glyph == '?') {
                    g.moveTo(14.5, 15.5);
                    // The hook of the question mark is two cubic curves; a dot is added below.
                    g.cubicTo(14.5, 8.5, 25.5, 8.5, 25.5, 15.5);
                    g.cubicTo(25.5, 20, 20, 20.5, 20, 25);
                    StrokePath(p, g, Qt::white, 3.2);
                    p.setPen(Qt::NoPen);
                    p.setBrush(Qt::white);
                    p.drawEllipse(QPointF(20, 30.5), 2, 2);
                } else {
                    // Any glyph not handled above draws an "i": a bar with a dot above it.
                    g.moveTo(20, 17.5);
                    g.lineTo(20, 28.5);
                    StrokePath(p, g, Qt::white, 3.2);
                    p.setPen(Qt::NoPen);
                    p.setBrush(Qt::white);
                    p.drawEllipse(QPointF(20, 11.8), 2, 2);
                }
            }};
}

Picture MenuIcon(const QString& name, const std::function<void(QPainter&)>& glyph) {
    // A 16 x 16 picture under default/images/ that paints glyph as it is.
    return {"default/images/" + name + ".png", 16, 16, glyph};
}

// Soft diagonal light bands over the dark ground, for banners.
void Waves(QPainter& p, qreal w, qreal h, const QColor& top, const QColor& bottom) {
    // Fills a diagonal gradient, then stacks four translucent bands. Each band runs from a wavy
    // top curve down to the bottom edge. Lower bands start lower and have higher alpha (9, 12, 15,
    // 18), and they overlap, so the bottom gets the brightest.
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(QRectF(0, 0, w, h), g);
    for (int i = 0; i < 4; ++i) {
        QPainterPath wave;
        // Band tops start at 45, 59, 73 and 87 % of the height; at h = 120 the first starts at 54.
        const qreal y = h * (0.45 + 0.14 * i);
        wave.moveTo(0, y);
        wave.cubicTo(w * 0.3, y - h * 0.35, w * 0.6, y + h * 0.3, w, y - h * 0.2);
        wave.lineTo(w, h);
        wave.lineTo(0, h);
        wave.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 9 + 3 * i));
        p.drawPath(wave);
    }
}

}  // namespace

void AddImagePictures(std::vector<Picture>& out) {
    // 20 frames of 44 x 44: a ring filling from 5 % to 100 %. The label draws
    // the percentage in the middle.
    out.push_back(
        Strip("default/images/pic_recode_progress.png", 20, 44, 44, [](QPainter& p, int f) {
            const QRectF ring(5, 5, 34, 34);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(kLine, 3.2));
            p.drawEllipse(ring);
            // (f + 1) × 18°: frame 0 draws 18° and frame 19 draws the full 360°.
            const int span = (f + 1) * 360 / 20;
            // The full ring in the last frame has flat caps; partial arcs get round ends.
            p.setPen(QPen(kAccent, 3.2, Qt::SolidLine, f == 19 ? Qt::FlatCap : Qt::RoundCap));
            // Qt arc angles are in sixteenths of a degree. The arc starts at 12 o'clock and the
            // negative span runs clockwise.
            p.drawArc(ring, 90 * 16, -span * 16);
        }));
    out.push_back(Picture{"default/images/pic_recode_success.png", 44, 44, [](QPainter& p) {
                              p.setPen(Qt::NoPen);
                              p.setBrush(
                                  QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 45));
                              // A faint accent halo of alpha 45, then a solid disc with a white
                              // tick.
                              p.drawEllipse(QRectF(4, 4, 36, 36));
                              p.setBrush(kAccent);
                              p.drawEllipse(QRectF(9, 9, 26, 26));
                              QPainterPath tick;
                              tick.moveTo(15.5, 22.5);
                              tick.lineTo(20, 27);
                              tick.lineTo(28.5, 17.5);
                              StrokePath(p, tick, Qt::white, 2.6);
                          }});
    out.push_back(Picture{"default/images/pic_arrow_right.png", 40, 16, [](QPainter& p) {
                              QPainterPath a;
                              a.moveTo(4, 8);
                              // The shaft and the arrowhead are one stroked path.
                              a.lineTo(34, 8);
                              a.moveTo(28, 3);
                              a.lineTo(34, 8);
                              a.lineTo(28, 13);
                              StrokePath(p, a, kAccent, 1.8);
                          }});
    // The empty list: a film frame with a plus, under a dashed drop zone.
    out.push_back(Picture{"default/images/pic_empty_drop.png", 200, 140, [](QPainter& p) {
                              QPen dash(QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 120),
                                        1.6, Qt::DashLine, Qt::RoundCap);
                              // Dashes and gaps of 4 pen widths each.
                              dash.setDashPattern({4, 4});
                              p.setPen(dash);
                              p.setBrush(QColor(255, 255, 255, 6));
                              p.drawRoundedRect(QRectF(10, 6, 180, 128), 12, 12);
                              FillRoundRect(p, QRectF(58, 30, 84, 64), 8, kRow);
                              p.setBrush(kGround);
                              // Six perforations along the top and six along the bottom edge of
                              // the film frame, 13 units apart.
                              for (int i = 0; i < 6; ++i) {
                                  p.drawRoundedRect(QRectF(64 + i * 13, 34, 7, 5), 1, 1);
                                  p.drawRoundedRect(QRectF(64 + i * 13, 85, 7, 5), 1, 1);
                              }
                              FillRoundRect(p, QRectF(64, 43, 72, 38), 3, QColor(0x31, 0x3a, 0x42));
                              QPainterPath tri;
                              tri.moveTo(94, 52);
                              tri.lineTo(108, 62);
                              tri.lineTo(94, 72);
                              tri.closeSubpath();
                              p.setBrush(kTextDim);
                              p.drawPath(tri);
                              p.setBrush(kAccent);
                              // A plus badge centred on the film frame's bottom-right corner, at
                              // 142, 94, so it overlaps the frame.
                              p.drawEllipse(QPointF(138, 94), 14, 14);
                              QPainterPath plus;
                              plus.moveTo(138, 87);
                              plus.lineTo(138, 101);
                              plus.moveTo(131, 94);
                              plus.lineTo(145, 94);
                              StrokePath(p, plus, Qt::white, 2.4);
                          }});

    out.push_back(MenuIcon("ico_update", [](QPainter& p) {
        QPainterPath a;
        // A 270° arc starting at the top, with a down arrow drawn inside it.
        a.arcMoveTo(QRectF(2.5, 2.5, 11, 11), 90);
        a.arcTo(QRectF(2.5, 2.5, 11, 11), 90, 270);
        a.moveTo(8, 5.5);
        a.lineTo(8, 10.5);
        a.moveTo(5.8, 8.5);
        a.lineTo(8, 10.7);
        a.lineTo(10.2, 8.5);
        StrokePath(p, a, kTextDim, 1.3);
    }));
    out.push_back(MenuIcon("ico_feedback", [](QPainter& p) {
        QPainterPath b;
        // A rounded speech bubble with a small tail at the lower left.
        b.addRoundedRect(QRectF(2, 3, 12, 8.5), 2, 2);
        b.moveTo(5, 11.5);
        b.lineTo(4.5, 14);
        b.lineTo(8, 11.5);
        StrokePath(p, b, kTextDim, 1.2);
    }));
    out.push_back(MenuIcon("ico_about", [](QPainter& p) {
        p.setPen(QPen(kTextDim, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2, 2, 12, 12));
        QPainterPath i;
        i.moveTo(8, 7.2);
        i.lineTo(8, 11.5);
        StrokePath(p, i, kTextDim, 1.4);
        p.setPen(Qt::NoPen);
        p.setBrush(kTextDim);
        p.drawEllipse(QPointF(8, 5), 0.9, 0.9);
    }));
    out.push_back(MenuIcon("ico_logout", [](QPainter& p) {
        QPainterPath d;
        // An open bracket with an arrow leaving it to the right.
        d.moveTo(9, 3);
        d.lineTo(3, 3);
        d.lineTo(3, 13);
        d.lineTo(9, 13);
        d.moveTo(7, 8);
        d.lineTo(14, 8);
        d.moveTo(11.5, 5.5);
        d.lineTo(14, 8);
        d.lineTo(11.5, 10.5);
        StrokePath(p, d, kTextDim, 1.3);
    }));

    // Three sizes drawn from the same 64-unit logo.
    out.push_back(Picture{"images/logo_small.png", 24, 24, [](QPainter& p) { Logo(p, 24); }});
    out.push_back(Picture{"images/logo_about.png", 72, 72, [](QPainter& p) { Logo(p, 72); }});
    out.push_back(Picture{"images/app_icon.png", 64, 64, [](QPainter& p) { Logo(p, 64); }});
    // The 'i' glyph of the info mark is drawn by MessageMark's default branch.
    out.push_back(MessageMark("msg_error", kDanger, 'x'));
    out.push_back(MessageMark("msg_warn", kWarn, '!'));
    out.push_back(MessageMark("msg_info", kInfo, 'i'));
    out.push_back(MessageMark("msg_question", kAccent, '?'));
    // A torn page for the browser's error page.
    out.push_back(Picture{"images/pic_404.png", 160, 120, [](QPainter& p) {
                              // A page card with a title bar and three dots in the ground colour.
                              FillRoundRect(p, QRectF(30, 12, 100, 92), 8, kRow);
                              FillRoundRect(p, QRectF(30, 12, 100, 16), 8, kLine);
                              p.setBrush(kGround);
                              for (int i = 0; i < 3; ++i)
                                  p.drawEllipse(QPointF(40 + i * 9, 20), 2.5, 2.5);
                              QPainterPath tear;
                              tear.moveTo(30, 66);
                              // A zigzag from x 30 to 130, alternating between y 70 and 60,
                              // stroked 5 units wide in the ground colour to cut the page.
                              for (int i = 0; i <= 10; ++i)
                                  tear.lineTo(30 + i * 10, i % 2 ? 60 : 70);
                              StrokePath(p, tear, kGround, 5);
                              QPainterPath face;
                              face.moveTo(62, 46);
                              face.lineTo(68, 52);
                              face.moveTo(68, 46);
                              face.lineTo(62, 52);
                              face.moveTo(92, 46);
                              face.lineTo(98, 52);
                              face.moveTo(98, 46);
                              face.lineTo(92, 52);
                              face.moveTo(68, 90);
                              // The control points lie above the ends, so the mouth bows upward
                              // into a frown under the two X eyes.
                              face.cubicTo(74, 82, 86, 82, 92, 90);
                              StrokePath(p, face, kTextDim, 2.2);
                          }});
    out.push_back(Picture{"images/about_banner.png", 400, 120, [](QPainter& p) {
                              Waves(p, 400, 120, kCaption, kAccentPushed.darker(260));
                          }});
}

void AddLoginPictures(std::vector<Picture>& out) {
    out.push_back(Picture{"login/login_banner.png", 452, 132, [](QPainter& p) {
                              // save and restore undo the translate; Logo does its own scaling to
                              // 52.
                              Waves(p, 452, 132, kCaption, kAccentPushed.darker(220));
                              p.save();
                              p.translate(36, 40);
                              Logo(p, 52);
                              p.restore();
                          }});
    // The switch in the top-right corner: a folded corner with the other way
    // of logging in drawn on it.
    auto corner = [](const QString& name, bool qr) {
        // A three-state 52 x 52 strip; the fold is the triangle above the diagonal from the
        // top-left to the bottom-right corner. The fold is panel-light, accent or accent-pushed by
        // state. The glyph on it is accent when normal and white otherwise.
        return Strip("login/" + name + ".png", 3, 52, 52, [qr](QPainter& p, int s) {
            QPainterPath fold;
            fold.moveTo(0, 0);
            fold.lineTo(52, 0);
            fold.lineTo(52, 52);
            fold.closeSubpath();
            p.setPen(Qt::NoPen);
            p.setBrush(s == 0 ? kPanel.lighter(130) : s == 1 ? kAccent : kAccentPushed);
            p.drawPath(fold);
            const QColor g = s == 0 ? kAccent : Qt::white;
            if (qr) {
                // Three 7 x 7 outlined squares, each with a 2.4-unit solid centre, at the
                // top-left, top-right and bottom-right of the code sign.
                for (QPointF o : {QPointF(29, 5), QPointF(41, 5), QPointF(41, 17)}) {
                    p.setPen(QPen(g, 1.6));
                    p.setBrush(Qt::NoBrush);
                    p.drawRect(QRectF(o, QSizeF(7, 7)));
                    p.setPen(Qt::NoPen);
                    p.setBrush(g);
                    p.drawRect(QRectF(o + QPointF(2.3, 2.3), QSizeF(2.4, 2.4)));
                }
                // Uses the solid brush and NoPen left by the last loop pass.
                p.drawRect(QRectF(31, 17, 3, 3));
            } else {
                // A filled phone body with an inner screen; the screen colour is the normal fold
                // colour in the first cell and accent in the others.
                FillRoundRect(p, QRectF(35, 5, 11, 19), 2, g);
                FillRoundRect(p, QRectF(36.8, 7.5, 7.4, 12.5), 1,
                              s == 0 ? kPanel.lighter(130) : kAccent);
            }
        });
    };
    out.push_back(corner("corner_qr", true));
    out.push_back(corner("corner_phone", false));
    // Speech bubble for the hint beside the corner, pointing right.
    out.push_back(Picture{"login/verify_tip.png", 112, 28, [](QPainter& p) {
                              QPainterPath b;
                              b.addRoundedRect(QRectF(0.5, 0.5, 104, 27), 4, 4);
                              QPainterPath tip;
                              tip.moveTo(100, 8);
                              tip.lineTo(111, 14);
                              tip.lineTo(100, 20);
                              tip.closeSubpath();
                              p.setPen(QPen(kAccent, 1));
                              p.setBrush(QColor(0x16, 0x36, 0x28));
                              // The bubble and its pointer are united into one path, so the 1-unit
                              // outline goes round the merged shape without a line across the
                              // join.
                              p.drawPath(b.united(tip));
                          }});
    out.push_back(Strip("login/login_edit_bg.png", 3, 100, 40, [](QPainter& p, int s) {
        // A 40-high field border: line, dim text or accent by state, inset by 1.
        FillRoundRect(p, QRectF(0, 0, 100, 40), 4, s == 0 ? kLine : s == 1 ? kTextDim : kAccent);
        FillRoundRect(p, QRectF(1, 1, 98, 38), 3, kCoverGround);
    }));
    out.push_back(Picture{"login/ico_mobile.png", 20, 20, [](QPainter& p) {
                              p.setPen(QPen(kTextDim, 1.4));
                              p.setBrush(Qt::NoBrush);
                              p.drawRoundedRect(QRectF(5.5, 2.5, 9, 15), 1.8, 1.8);
                              p.setPen(Qt::NoPen);
                              p.setBrush(kTextDim);
                              p.drawEllipse(QPointF(10, 14.6), 0.9, 0.9);
                          }});
    out.push_back(Picture{"login/ico_code.png", 20, 20, [](QPainter& p) {
                              QPainterPath shield;
                              shield.moveTo(10, 2.5);
                              shield.lineTo(16.5, 5);
                              shield.cubicTo(16.5, 11, 14, 15.5, 10, 17.5);
                              shield.cubicTo(6, 15.5, 3.5, 11, 3.5, 5);
                              shield.closeSubpath();
                              // A shield outline with a tick inside, both in the dim text colour.
                              StrokePath(p, shield, kTextDim, 1.4);
                              QPainterPath tick;
                              tick.moveTo(7, 9.8);
                              tick.lineTo(9.3, 12);
                              tick.lineTo(13.2, 7.6);
                              StrokePath(p, tick, kTextDim, 1.4);
                          }});
    out.push_back(Strip("login/btn_qq.png", 3, 40, 40, [](QPainter& p, int s) {
        // The ring is line-coloured when normal and QQ blue when hot or pushed. The disc darkens
        // only when pushed.
        p.setPen(QPen(s == 0 ? kLine : kQq, 1.2));
        p.setBrush(s == 2 ? kPanel.darker(115) : kPanel);
        p.drawEllipse(QRectF(1, 1, 38, 38));
        p.save();
        // Translating by 6 centres the 28-unit badge and penguin drawing in the 40-unit cell,
        // since 6 + 14 = 20; unlike the earlier QQ login-type icon, this copy draws no feet.
        p.translate(6, 6);
        p.setPen(Qt::NoPen);
        p.setBrush(kQq);
        p.drawEllipse(QRectF(2, 2, 24, 24));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(9, 6.5, 10, 14));
        p.setBrush(QColor(0x1d, 0x2a, 0x36));
        p.drawEllipse(QPointF(12.4, 11), 1, 1.3);
        p.drawEllipse(QPointF(15.6, 11), 1, 1.3);
        p.setBrush(QColor(0xff, 0xb3, 0x2e));
        p.drawEllipse(QRectF(12.6, 12.6, 2.8, 1.8));
        p.restore();
    }));
    out.push_back(Picture{"login/pic_qr_fail.png", 64, 64, [](QPainter& p) {
                              p.setPen(QPen(kLine, 2));
                              p.setBrush(kCoverGround);
                              // An empty code frame with a grey X, meaning the code could not be
                              // shown.
                              p.drawRoundedRect(QRectF(6, 6, 52, 52), 6, 6);
                              QPainterPath x;
                              x.moveTo(24, 24);
                              x.lineTo(40, 40);
                              x.moveTo(40, 24);
                              x.lineTo(24, 40);
                              StrokePath(p, x, kTextDim, 2.4);
                          }});
}

}  // namespace kivtools
