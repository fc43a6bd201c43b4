#pragma once
// What a driver of the real program on a real display needs: the window
// probe's file read back (app/window_probe.h), helpers run and waited for
// (xdotool, wmctrl, ffmpeg), files written.

#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kivtest {

// One line of the probe: a "window", "modal", "control" or "button", its
// name (class name, control name or button text), its window's class, and
// where it is on the screen.
struct ProbeTarget {
    QString kind, name, window;
    QRect rect;
};

struct Probe {
    quint64 serial = 0;  // the window thread's heartbeat
    std::vector<ProbeTarget> targets;
    bool modalOpen = false;

    // The first target of that kind and name, or null.
    const ProbeTarget* Find(const QString& kind, const QString& name) const;
};

std::optional<Probe> ReadProbe(const QString& path);

// Runs a helper and waits; its output (both channels), or nothing when it
// did not end in time.
QString RunHelper(const QString& program, const QStringList& args, int timeoutMs = 10000);

bool WriteWholeFile(const QString& path, const QByteArray& data, bool executable = false);

}  // namespace kivtest
