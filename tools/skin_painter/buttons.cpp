// Buttons of the skin: state strips (normal, hot, pushed) read with source='…'.

#include "canvas.h"

#include <QtMath>

namespace kivtools {
namespace {

using namespace colors;

// State 1 (hot) is 18 % lighter and state 2 (pushed) is 18 % darker. Any other state returns base
// as it is.
QColor StateTint(const QColor& base, int state) {
    return state == 1 ? base.lighter(118) : state == 2 ? base.darker(118) : base;
}

// The faint rounded plate behind a caption button while the mouse is on it.
void CaptionPlate(QPainter& p, int state, const QColor& hot = QColor(255, 255, 255, 28)) {
    // The normal cell gets no plate, so only the glyph shows.
    if (state == 0) return;
    QColor c = hot;
    // Pushed adds 20 to the alpha: the default 28 becomes 48.
    if (state == 2) c.setAlpha(hot.alpha() + 20);
    // A 24 x 24 plate inset by 2 in the 28 x 28 cell.
    FillRoundRect(p, QRectF(2, 2, 24, 24), 4, c);
}

// Normal state uses the dim text colour; hot and pushed use full text colour.
QColor GlyphColor(int state) { return state == 0 ? kTextDim : kText; }

// Builds a three-cell strip of 28 x 28, which makes an 84 x 28 picture at 100 %. With danger set,
// hot and pushed cells get a solid red plate and a white glyph; the pushed plate is
// kDanger.darker(120).
Picture CaptionButton(const QString& name, const std::function<void(QPainter&, QColor)>& glyph,
                      bool danger = false) {
    // The lambda copies glyph and danger by value, so the picture still works after this call
    // returns.
    return Strip("default/button/" + name + ".png", 3, 28, 28, [=](QPainter& p, int s) {
        if (danger && s > 0) {
            FillRoundRect(p, QRectF(2, 2, 24, 24), 4, s == 1 ? kDanger : kDanger.darker(120));
            glyph(p, Qt::white);
        } else {
            CaptionPlate(p, s);
            glyph(p, GlyphColor(s));
        }
    });
}

// A round badge for the login-type icons.
void Badge(QPainter& p, const QColor& c, int state) {
    // No pen is set, so the 24 x 24 circle has no outline; callers draw on top of it with the same
    // painter state.
    p.setPen(Qt::NoPen);
    p.setBrush(StateTint(c, state));
    p.drawEllipse(QRectF(2, 2, 24, 24));
}

// Icon buttons of a video row: a glyph that lights up when hot.
Picture RowButton(const QString& name, const std::function<void(QPainter&, QColor)>& glyph,
                  const QColor& hotColor = kAccent) {
    // Cells are 32 x 32. Hot and pushed add a white wash of alpha 18 and 30. The glyph is dim when
    // normal, hotColor when hot and hotColor.darker(115) when pushed.
    return Strip("default/button/" + name + ".png", 3, 32, 32, [=](QPainter& p, int s) {
        if (s > 0)
            FillRoundRect(p, QRectF(1, 1, 30, 30), 6, QColor(255, 255, 255, s == 1 ? 18 : 30));
        glyph(p, s == 0 ? kTextDim : s == 1 ? hotColor : hotColor.darker(115));
    });
}

}  // namespace

// Appends every button picture in a fixed order. Each lambda only draws and is run later by
// whoever writes the pictures.
void AddButtonPictures(std::vector<Picture>& out) {
    out.push_back(CaptionButton("btn_min", [](QPainter& p, QColor c) {
        QPainterPath path;
        path.moveTo(9, 14.5);
        path.lineTo(19, 14.5);
        StrokePath(p, path, c, 1.6);
    }));
    // The maximize glyph is a single 10 x 10 outlined square with slightly rounded corners.
    out.push_back(CaptionButton("btn_max", [](QPainter& p, QColor c) {
        p.setPen(QPen(c, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(9, 9, 10, 10), 1.5, 1.5);
    }));
    // A front square at the lower left plus an open path for the back square's visible edges. The
    // path starts on the front square's top edge and ends on its right edge, so it never crosses
    // the front square.
    out.push_back(CaptionButton("btn_restore", [](QPainter& p, QColor c) {
        p.setPen(QPen(c, 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(8.5, 11.5, 8, 8), 1.2, 1.2);
        QPainterPath back;
        back.moveTo(11.5, 11.5);
        back.lineTo(11.5, 8.5);
        back.lineTo(19.5, 8.5);
        back.lineTo(19.5, 16.5);
        back.lineTo(16.5, 16.5);
        StrokePath(p, back, c, 1.4);
    }));
    // The close button is the only caption button that passes danger = true.
    out.push_back(CaptionButton(
        "btn_close",
        [](QPainter& p, QColor c) {
            QPainterPath x;
            x.moveTo(9.5, 9.5);
            x.lineTo(18.5, 18.5);
            x.moveTo(18.5, 9.5);
            x.lineTo(9.5, 18.5);
            StrokePath(p, x, c, 1.6);
        },
        true));
    out.push_back(CaptionButton("btn_menu_option", [](QPainter& p, QColor c) {
        QPainterPath lines;
        // Three bars at y 9.5, 14 and 18.5, each 11 wide.
        for (qreal y : {9.5, 14.0, 18.5}) {
            lines.moveTo(8.5, y);
            lines.lineTo(19.5, y);
        }
        StrokePath(p, lines, c, 1.6);
    }));

    // Login-type icons: 28 x 28 cells, normal, hot, pushed.
    out.push_back(Strip("default/button/pic_login_tel.png", 3, 28, 28, [](QPainter& p, int s) {
        Badge(p, kAccent, s);
        // White phone body; the inner screen and the dot below it use the badge's tinted colour,
        // so they follow the state like the badge does.
        FillRoundRect(p, QRectF(10, 7, 8, 14), 2, Qt::white);
        FillRoundRect(p, QRectF(11.2, 8.8, 5.6, 9), 0.8, StateTint(kAccent, s));
        p.setBrush(StateTint(kAccent, s));
        // The brush set just above still applies; the pen is NoPen from FillRoundRect.
        p.drawEllipse(QPointF(14, 19.4), 0.8, 0.8);
    }));
    out.push_back(Strip("default/button/pic_login_qq.png", 3, 28, 28, [](QPainter& p, int s) {
        Badge(p, kQq, s);
        // A small round penguin: white body, dark eyes, warm feet.
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(9, 6.5, 10, 14));
        p.setBrush(QColor(0x1d, 0x2a, 0x36));
        p.drawEllipse(QPointF(12.4, 11), 1, 1.3);
        p.drawEllipse(QPointF(15.6, 11), 1, 1.3);
        p.setBrush(QColor(0xff, 0xb3, 0x2e));
        p.drawEllipse(QRectF(12.6, 12.6, 2.8, 1.8));
        p.drawEllipse(QRectF(9.5, 19.6, 4, 2.2));
        p.drawEllipse(QRectF(14.5, 19.6, 4, 2.2));
    }));
    // Two chat bubbles: a white one filled, then a second white one outlined in the badge colour
    // so the overlap between them stays visible. Small dots for eyes follow.
    out.push_back(Strip("default/button/pic_login_wechat.png", 3, 28, 28, [](QPainter& p, int s) {
        Badge(p, kWechat, s);
        const QColor ground = StateTint(kWechat, s);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(6.5, 8, 10.5, 8.5));
        p.setPen(QPen(ground, 1));
        p.drawEllipse(QRectF(11.5, 11.5, 10, 8));
        p.setPen(Qt::NoPen);
        p.setBrush(ground);
        p.drawEllipse(QPointF(10, 11.6), 0.9, 0.9);
        p.drawEllipse(QPointF(13.6, 11.6), 0.9, 0.9);
        p.drawEllipse(QPointF(14.8, 15.4), 0.75, 0.75);
        p.drawEllipse(QPointF(18.2, 15.4), 0.75, 0.75);
    }));
    out.push_back(Strip("default/button/pic_login_user.png", 3, 28, 28, [](QPainter& p, int s) {
        // This icon has no badge. Its ring and figure are dim when normal and accent otherwise;
        // the fill is alpha 12, or 30 when pushed.
        const QColor ring = s == 0 ? kTextDim : kAccent;
        p.setPen(QPen(ring, 1.4));
        p.setBrush(QColor(255, 255, 255, s == 2 ? 30 : 12));
        p.drawEllipse(QRectF(3, 3, 22, 22));
        p.setPen(Qt::NoPen);
        p.setBrush(ring);
        p.drawEllipse(QPointF(14, 11.5), 3.6, 3.6);
        QPainterPath body;
        body.moveTo(7.5, 21.5);
        // The shoulders are a cubic arc closed back along the base line.
        body.cubicTo(8.5, 16.2, 19.5, 16.2, 20.5, 21.5);
        body.closeSubpath();
        p.drawPath(body);
    }));

    // Wide buttons, drawn as nine-grids (corner='5,5,5,5').
    out.push_back(Strip("default/button/btn_green.png", 3, 100, 36, [](QPainter& p, int s) {
        // Cells of 100 x 36. Per state the fill is accent, accent-hot or accent-pushed.
        const QColor c = s == 0 ? kAccent : s == 1 ? kAccentHot : kAccentPushed;
        FillRoundRect(p, QRectF(0, 0, 100, 36), 4, c);
        // The white sheen, fading from alpha 30 at the top to 0 at the bottom, is left out of the
        // pushed cell.
        if (s != 2) {
            QLinearGradient sheen(0, 0, 0, 36);
            sheen.setColorAt(0, QColor(255, 255, 255, 30));
            sheen.setColorAt(1, QColor(255, 255, 255, 0));
            p.setBrush(sheen);
            // drawRoundedRect here relies on FillRoundRect having left the pen as NoPen, so the
            // sheen has no outline.
            p.drawRoundedRect(QRectF(0, 0, 100, 36), 4, 4);
        }
    }));
    out.push_back(Strip("default/button/btn_gray.png", 3, 100, 32, [](QPainter& p, int s) {
        // An outer rounded rectangle in the state colour with an inner one inset by 1 gives a
        // 1-unit border: line, accent or accent-pushed.
        FillRoundRect(p, QRectF(0, 0, 100, 32), 4,
                      s == 0   ? kLine
                      : s == 1 ? kAccent
                               : kAccentPushed);
        FillRoundRect(p, QRectF(1, 1, 98, 30), 3, s == 2 ? kPanel.darker(115) : kPanel);
    }));
    out.push_back(Strip("default/button/edit_bg.png", 3, 100, 28, [](QPainter& p, int s) {
        // Same border technique with a 28-unit height. The border is line, dim text or accent by
        // state.
        FillRoundRect(p, QRectF(0, 0, 100, 28), 3, s == 0 ? kLine : s == 1 ? kTextDim : kAccent);
        FillRoundRect(p, QRectF(1, 1, 98, 26), 2, kCoverGround);
    }));
    out.push_back(Strip("default/button/combo.png", 3, 72, 24, [](QPainter& p, int s) {
        // Hot and pushed share the accent border; only the normal cell differs.
        FillRoundRect(p, QRectF(0, 0, 72, 24), 3, s == 0 ? kLine : kAccent);
        FillRoundRect(p, QRectF(1, 1, 70, 22), 2, kCoverGround);
        QPainterPath arrow;
        // A down chevron near the right end of the 72-wide cell.
        arrow.moveTo(58, 10);
        arrow.lineTo(61.5, 13.5);
        arrow.lineTo(65, 10);
        StrokePath(p, arrow, s == 0 ? kTextDim : kText, 1.4);
    }));
    // A single picture rather than a strip: one state, 12 x 8.
    out.push_back(Picture{"default/button/btn_dropdown_arrow.png", 12, 8, [](QPainter& p) {
                              QPainterPath arrow;
                              arrow.moveTo(2, 2);
                              arrow.lineTo(6, 6);
                              arrow.lineTo(10, 2);
                              StrokePath(p, arrow, kText, 1.6);
                          }});
    // Check box: unchecked normal, unchecked hot, checked normal, checked hot.
    out.push_back(Strip("default/button/checkbox.png", 4, 16, 16, [](QPainter& p, int s) {
        // Cells 2 and 3 are checked and odd cells are hot. Example: s = 3 gives checked and hot.
        const bool checked = s >= 2;
        const bool hot = s % 2 == 1;
        if (checked) {
            FillRoundRect(p, QRectF(1, 1, 14, 14), 3, hot ? kAccentHot : kAccent);
            QPainterPath tick;
            tick.moveTo(4.2, 8.2);
            tick.lineTo(7, 11);
            tick.lineTo(12, 5.2);
            StrokePath(p, tick, Qt::white, 1.7);
        } else {
            p.setPen(QPen(hot ? kAccent : kTextDim, 1.2));
            p.setBrush(kCoverGround);
            p.drawRoundedRect(QRectF(1.6, 1.6, 12.8, 12.8), 2.5, 2.5);
        }
    }));

    // Video row.
    out.push_back(Strip("default/button/btn_play_video.png", 3, 60, 60, [](QPainter& p, int s) {
        // The ring is alpha 150 when normal and 230 otherwise. The dark disc is alpha 110, or 150
        // when pushed.
        p.setPen(QPen(QColor(255, 255, 255, s == 0 ? 150 : 230), 2));
        p.setBrush(QColor(0, 0, 0, s == 2 ? 150 : 110));
        p.drawEllipse(QRectF(8, 8, 44, 44));
        QPainterPath tri;
        tri.moveTo(25, 19);
        tri.lineTo(41, 30);
        tri.lineTo(25, 41);
        tri.closeSubpath();
        p.setPen(Qt::NoPen);
        // The triangle is near-white when normal and turns accent-hot in the hot and pushed cells.
        p.setBrush(s == 0 ? QColor(255, 255, 255, 220) : kAccentHot);
        p.drawPath(tri);
    }));
    out.push_back(Strip("default/button/btn_rename.png", 3, 24, 24, [](QPainter& p, int s) {
        const QColor c = s == 0 ? kTextDim : s == 1 ? kAccent : kAccentPushed;
        // Rotates 45° about the cell centre to draw the pencil. restore() comes before the
        // underline so that line stays horizontal.
        p.save();
        p.translate(12, 12);
        p.rotate(45);
        FillRoundRect(p, QRectF(-2.4, -8, 4.8, 12), 1, c);
        QPainterPath tip;
        tip.moveTo(-2.4, 5);
        tip.lineTo(2.4, 5);
        tip.lineTo(0, 8.6);
        tip.closeSubpath();
        p.setBrush(c);
        p.drawPath(tip);
        p.restore();
        QPainterPath base;
        base.moveTo(5, 20.5);
        base.lineTo(19, 20.5);
        StrokePath(p, base, c, 1.2);
    }));
    out.push_back(RowButton("btn_re_recode", [](QPainter& p, QColor c) {
        QPainterPath arc;
        // arcMoveTo moves to the arc's start first, so arcTo does not add a line from the path
        // origin. The 290° sweep leaves a 70° gap with the arrowhead beside it.
        arc.arcMoveTo(QRectF(8, 8, 16, 16), 60);
        arc.arcTo(QRectF(8, 8, 16, 16), 60, 290);
        StrokePath(p, arc, c, 1.8);
        QPainterPath head;
        head.moveTo(19.5, 6.2);
        head.lineTo(20.6, 10.8);
        head.lineTo(16, 11.6);
        StrokePath(p, head, c, 1.8);
    }));
    // This row button uses the warning colour when hot instead of the accent.
    out.push_back(RowButton(
        "btn_stop_recode",
        [](QPainter& p, QColor c) {
            p.setPen(QPen(c, 1.6));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(7, 7, 18, 18));
            FillRoundRect(p, QRectF(12.5, 12.5, 7, 7), 1, c);
        },
        kWarn));
    // The delete button uses the danger colour when hot.
    out.push_back(RowButton(
        "btn_del_video",
        [](QPainter& p, QColor c) {
            // A trash can: lid line, handle, a tapering body and two inner ribs, all as one
            // stroked path.
            QPainterPath bin;
            bin.moveTo(9, 11);
            bin.lineTo(23, 11);
            bin.moveTo(13.5, 11);
            bin.lineTo(13.5, 8.5);
            bin.lineTo(18.5, 8.5);
            bin.lineTo(18.5, 11);
            bin.moveTo(11, 11);
            bin.lineTo(12, 24);
            bin.lineTo(20, 24);
            bin.lineTo(21, 11);
            bin.moveTo(14.5, 14.5);
            bin.lineTo(14.7, 20.5);
            bin.moveTo(17.5, 14.5);
            bin.lineTo(17.3, 20.5);
            StrokePath(p, bin, c, 1.5);
        },
        kDanger));
    out.push_back(RowButton("btn_open_folder", [](QPainter& p, QColor c) {
        // A folder: the back outline first, then the front flap as a closed sub-path from the
        // bottom-left corner.
        QPainterPath folder;
        folder.moveTo(7, 22.5);
        folder.lineTo(7, 9.5);
        folder.lineTo(13, 9.5);
        folder.lineTo(15, 11.5);
        folder.lineTo(24, 11.5);
        folder.lineTo(24, 14);
        folder.moveTo(7, 22.5);
        folder.lineTo(10, 14.5);
        folder.lineTo(26, 14.5);
        folder.lineTo(23, 22.5);
        folder.closeSubpath();
        StrokePath(p, folder, c, 1.5);
    }));
    // A single 44 x 44 picture: a danger-coloured ring with a faint fill of alpha 40, an
    // exclamation bar and a dot.
    out.push_back(Picture{"default/button/btn_recode_fail.png", 44, 44, [](QPainter& p) {
                              p.setPen(QPen(kDanger, 2.2));
                              p.setBrush(
                                  QColor(kDanger.red(), kDanger.green(), kDanger.blue(), 40));
                              p.drawEllipse(QRectF(6, 6, 32, 32));
                              QPainterPath bang;
                              bang.moveTo(22, 13.5);
                              bang.lineTo(22, 25);
                              StrokePath(p, bang, kDanger, 3);
                              p.setPen(Qt::NoPen);
                              p.setBrush(kDanger);
                              p.drawEllipse(QPointF(22, 30.5), 1.8, 1.8);
                          }});
}

}  // namespace kivtools
