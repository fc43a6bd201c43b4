#include "fuzz/fuzz_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace kiv::fuzz {

namespace {
void Silent(QtMsgType, const QMessageLogContext&, const QString&) {}
}  // namespace

void QuietOnce() {
    static const bool done = [] {
        qInstallMessageHandler(Silent);
        return true;
    }();
    (void)done;
}

QString ScratchFolder() {
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/kiv-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/kiv-fuzz-XXXXXX"));
    Require(dir.isValid(), "no scratch folder");
    return dir.path();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    Require(f.open(QIODevice::WriteOnly | QIODevice::Truncate), "scratch file cannot be written");
    Require(f.write(bytes) == bytes.size(), "scratch file written short");
}

void EmptyFolder(const QString& folder) {
    QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) dir.remove(name);
}

QByteArray TakeLine(QByteArray& input) {
    const qsizetype end = input.indexOf('\n');
    QByteArray line = end < 0 ? input : input.left(end);
    input = end < 0 ? QByteArray() : input.mid(end + 1);
    return line;
}

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace kiv::fuzz
