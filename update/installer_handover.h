#pragma once
// Hands a verified installer to the package installer of the settings.

#include <QString>
#include <QStringList>

namespace kiv {

// Starts command (an argument vector, never a shell) with path added as the
// last argument and does not wait for it. False when it could not start.
bool HandOverInstaller(const QStringList& command, const QString& path);

}  // namespace kiv
