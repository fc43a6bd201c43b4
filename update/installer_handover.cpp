#include "update/installer_handover.h"

#include <QProcess>

namespace kiv {

bool HandOverInstaller(const QStringList& command, const QString& path) {
    if (command.isEmpty() || command.first().isEmpty()) return false;
    QProcess process;
    process.setProgram(command.first());
    process.setArguments(command.mid(1) << path);
    process.setStandardInputFile(QProcess::nullDevice());
    // The package tool asks for the password in a window of its own and may
    // take minutes; the program goes on meanwhile.
    return process.startDetached();
}

}  // namespace kiv
