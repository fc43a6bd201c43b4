/*
 * Points HOME, the XDG folders and the machine configuration folder at a fresh temporary folder
 * for one object's lifetime. The constructor saves each variable's old value and the destructor
 * puts all of them back. The dir_ member then removes the temporary folder after the destructor
 * body has run.
 */
#include "temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdlib>

namespace kivtest {
namespace {

// qgetenv gives a null array for an unset variable, which restoreEnv uses to unset it again rather
// than leave it set but empty.
QByteArray swapEnv(const char* name, const QString& value) {
    QByteArray old = qgetenv(name);
    qputenv(name, value.toUtf8());
    return old;
}

void restoreEnv(const char* name, const QByteArray& old) {
    if (old.isNull())
        qunsetenv(name);
    else
        qputenv(name, old);
}

}  // namespace

TempHome::TempHome() {
    QDir root(dir_.path());
    // machine is not created here; it appears only when a test writes below it, because writeFile
    // makes the folders it needs.
    for (const char* sub : {"data", "config", "cache", "runtime", "Documents"}) root.mkpath(sub);
    // The runtime folder is made owner-only, as XDG requires of it.
    QFile::setPermissions(root.filePath("runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    oldHome_ = swapEnv("HOME", dir_.path());
    oldData_ = swapEnv("XDG_DATA_HOME", root.filePath("data"));
    oldConfig_ = swapEnv("XDG_CONFIG_HOME", root.filePath("config"));
    oldCache_ = swapEnv("XDG_CACHE_HOME", root.filePath("cache"));
    oldRuntime_ = swapEnv("XDG_RUNTIME_DIR", root.filePath("runtime"));
    // An installed package's /etc files must not reach a test: power-off
    // commands and hosts come from the test's own files only.
    oldMachine_ = swapEnv("KIV_MACHINE_CONFIG_DIR", root.filePath("machine"));
}

TempHome::~TempHome() {
    restoreEnv("HOME", oldHome_);
    restoreEnv("XDG_DATA_HOME", oldData_);
    restoreEnv("XDG_CONFIG_HOME", oldConfig_);
    restoreEnv("XDG_CACHE_HOME", oldCache_);
    restoreEnv("XDG_RUNTIME_DIR", oldRuntime_);
    restoreEnv("KIV_MACHINE_CONFIG_DIR", oldMachine_);
}

QString TempHome::dataHome() const { return QDir(dir_.path()).filePath("data"); }
QString TempHome::configHome() const { return QDir(dir_.path()).filePath("config"); }

// Nothing is reported: a file that cannot be opened is simply not written.
void TempHome::writeFile(const QString& relativePath, const QByteArray& bytes) const {
    const QString full = QDir(dir_.path()).filePath(relativePath);
    QDir().mkpath(QFileInfo(full).path());
    QFile f(full);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

}  // namespace kivtest
