/*
 * Support for tests that drive the real program: it parses the tab-separated probe file into
 * targets, runs a helper process with a time limit, and writes a file together with its folders.
 */
#include "desktop_driver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace kivtest {

const ProbeTarget* Probe::Find(const QString& kind, const QString& name) const {
    for (const ProbeTarget& t : targets)
        if (t.kind == kind && t.name == name) return &t;
    return nullptr;
}

// Splits each line on tabs. A two-cell serial line sets the heartbeat, seven-cell lines become
// targets, and other lines are skipped. For example the cells button, OK, Dlg, 10, 20, 80, 24 give
// a button at x 10, y 20, 80 wide and 24 high.
std::optional<Probe> ReadProbe(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    Probe probe;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QStringList cells = QString::fromUtf8(raw).split('\t');
        if (cells.size() == 2 && cells[0] == "serial") probe.serial = cells[1].toULongLong();
        if (cells.size() != 7) continue;
        ProbeTarget t{
            cells[0], cells[1], cells[2],
            QRect(cells[3].toInt(), cells[4].toInt(), cells[5].toInt(), cells[6].toInt())};
        if (t.kind == "modal") probe.modalOpen = true;
        probe.targets.push_back(t);
    }
    return probe;
}

QString RunHelper(const QString& program, const QStringList& args, int timeoutMs) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // A helper that overruns is killed and given one more second to end, and the caller gets an
    // empty string.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        return QString();
    }
    return QString::fromUtf8(p.readAll());
}

bool WriteWholeFile(const QString& path, const QByteArray& data, bool executable) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // A short write counts as failure just like a failed open.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        return false;
    f.close();
    // An executable file gets owner-only read, write and execute.
    if (executable) f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

}  // namespace kivtest
