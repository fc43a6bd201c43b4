// Every text of the program's dialogs must be readable: on a real grab of
// each message kind and of the about dialog, the text's colour against the
// background around it reaches a contrast of at least 4.5 : 1.

#include "tests/skin/product_skin.h"
#include "tests/support/temp_home.h"
#include "ui/about_dlg.h"
#include "ui/engine/control.h"
#include "ui/engine/label.h"
#include "ui/engine/window.h"
#include "ui/message_dlg.h"

#include <QImage>
#include <QMap>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

using kiv::CControlUI;
using kiv::CWindowWnd;

double Luminance(QRgb c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double Contrast(QRgb a, QRgb b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The background is the commonest colour of the text's area; the text is
// its pixel farthest from it (the core of the strokes, not their smoothed edge).
double TextContrast(const QImage& area) {
    QMap<QRgb, int> counts;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) ++counts[area.pixel(x, y) | 0xFF000000u];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) most = it.value(), background = it.key();
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, Contrast(it.key(), background));
    return best;
}

// Every visible text control of the window with its contrast in a grab of
// the whole window.
QMap<QString, double> TextContrasts(CWindowWnd* window) {
    QMap<QString, double> found;
    QWidget* top = window->GetHWND();
    const QImage shot = top->grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    for (QWidget* widget : top->findChildren<QWidget*>()) {
        auto* label = dynamic_cast<kiv::CLabelUI*>(widget);
        if (!label || !label->IsVisible() || label->GetText().trimmed().isEmpty()) continue;
        const QRect inTop(label->mapTo(top, QPoint(0, 0)), label->size());
        const QRect pixels(inTop.topLeft() * ratio, inTop.size() * ratio);
        const QString name = label->GetName().isEmpty() ? label->GetText() : label->GetName();
        found[name] = TextContrast(shot.copy(pixels));
    }
    return found;
}

class DialogContrastTest : public skintest::ProductSkinTest {
protected:
    // Opens a modal window with open, measures it once it is up, closes it.
    QMap<QString, double> MeasureModal(const std::function<void()>& open) {
        QMap<QString, double> measured;
        // The pending timer keeps the poller alive; the poller itself holds
        // only a weak reference, or it would own itself and never be freed.
        auto poll = std::make_shared<std::function<void(int)>>();
        std::weak_ptr<std::function<void(int)>> self = poll;
        *poll = [&measured, self](int left) {
            CWindowWnd* modal = CWindowWnd::GetModalWindow();
            if (!modal || !modal->GetHWND() || !modal->GetHWND()->isVisible()) {
                if (auto again = self.lock(); again && left > 0)
                    QTimer::singleShot(10, [again, left] { (*again)(left - 1); });
                return;
            }
            // One more turn, so that the first paint is done.
            QTimer::singleShot(50, [&measured, modal] {
                measured = TextContrasts(modal);
                modal->Close(0);
            });
        };
        QTimer::singleShot(0, [poll] { (*poll)(500); });
        open();
        return measured;
    }

    kivtest::TempHome home_;
};

TEST_F(DialogContrastTest, EveryDialogTextIsReadable) {
    struct Case {
        const char* what;
        std::function<void()> open;
    } cases[] = {
        {"information",
         [] { kiv::ShowMessage(nullptr, "这是一条提示", kiv::kMessageKindInfo, false); }},
        {"error", [] { kiv::ShowMessage(nullptr, "这是一条错误", kiv::kMessageKindError, false); }},
        {"warning",
         [] {
             kiv::ShowMessage(nullptr, "这是一条警告", kiv::kMessageKindWarning, true, "clip.mp4");
         }},
        {"about", [] { kiv::CAboutDlg::Run(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QMap<QString, double> contrasts = MeasureModal(c.open);
        ASSERT_FALSE(contrasts.isEmpty()) << "no text was measured";
        for (auto it = contrasts.cbegin(); it != contrasts.cend(); ++it)
            EXPECT_GE(it.value(), 4.5) << it.key().toStdString();
    }
}

}  // namespace
