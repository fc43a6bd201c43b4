/*
 * When built with test hooks and the probe environment variable names a file, a timer on the given
 * parent rewrites that file every 250 ms. Each write holds a serial line, then one tab-separated
 * line for each visible top-level window, named engine control and plain button, with its screen
 * position and size.
 */
#include "app/window_probe.h"

#include "ui/engine/control.h"

#include <QAbstractButton>
#include <QApplication>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace kiv {

#if defined(KIV_TEST_HOOKS)
namespace {

constexpr int kProbeIntervalMs = 250;

// One line: kind, name, window, and the screen rectangle.
QByteArray Line(const char* kind, const QString& name, const QWidget* top, const QWidget* w) {
    const QPoint at = w->mapToGlobal(QPoint(0, 0));
    QString clean = name;
    // Tabs and line breaks in a name would split fields or lines, so they become spaces.
    clean.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // For example, a 80x24 widget whose top-left maps to screen (300,200) ends its line with
    // "300\t200\t80\t24".
    return QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\n")
        .arg(QString::fromLatin1(kind), clean, top->objectName())
        .arg(at.x())
        .arg(at.y())
        .arg(w->width())
        .arg(w->height())
        .toUtf8();
}

void WriteProbe(const QString& path, quint64 serial) {
    QByteArray out = "serial\t" + QByteArray::number(serial) + "\n";
    QWidget* modal = QApplication::activeModalWidget();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // A hidden or minimised window is skipped along with every child.
        if (!top->isVisible() || top->isMinimized()) continue;
        // Behind an open dialog nothing takes a click; the driver still
        // tries, to find out.
        out += Line(top == modal ? "modal" : "window", top->metaObject()->className(), top, top);
        // Controls carry no meta-object of their own: found as widgets.
        for (QWidget* w : top->findChildren<QWidget*>()) {
            auto* c = dynamic_cast<CControlUI*>(w);
            if (!c || c->GetName().isEmpty() || !c->isVisibleTo(top) || !c->isEnabled()) continue;
            if (c->width() <= 0 || c->height() <= 0) continue;
            out += Line("control", c->GetName(), top, c);
        }
        for (QAbstractButton* b : top->findChildren<QAbstractButton*>()) {
            // Buttons that are also engine controls are left to the loop above.
            if (!b->isVisibleTo(top) || !b->isEnabled() || dynamic_cast<CControlUI*>(b)) continue;
            out += Line("button", b->text(), top, b);
        }
    }
    // The file is replaced only on commit, so a reader never sees half a probe; a failed open
    // skips this round.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(out);
    file.commit();
}

}  // namespace

void StartWindowProbe(QObject* parent) {
    const QString path = qEnvironmentVariable(kWindowProbeEnv);
    if (path.isEmpty()) return;
    auto* timer = new QTimer(parent);
    // Shared so the count survives between timeouts; the first write has serial 1.
    auto serial = std::make_shared<quint64>(0);
    QObject::connect(timer, &QTimer::timeout, timer,
                     [path, serial] { WriteProbe(path, ++*serial); });
    timer->start(kProbeIntervalMs);
}

#else

void StartWindowProbe(QObject*) {}

#endif

}  // namespace kiv
