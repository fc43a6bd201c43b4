#include "report/machine_identity.h"

#include "base/md5.h"
#include "base/value_store.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <sys/utsname.h>

#include <cstdio>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace kiv {
namespace {

const QString kUidValue = QStringLiteral("uid");
constexpr int kIdentifierLength = 16;
constexpr int kIdentifierOffset = 8;  // characters 9 to 24, counted from 1
constexpr std::size_t kFingerprintMaxBytes = 4096;

QByteArray ReadSmallFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.read(4096);
}

std::string Trimmed(const QByteArray& text) { return text.trimmed().toStdString(); }

// "E:ID_SERIAL_SHORT=..." (the bare serial) is preferred over "E:ID_SERIAL=",
// which has the model in front of it.
std::string UdevSerial(const QString& udevDataDir, const QString& majorMinor) {
    const QByteArray data = ReadSmallFile(QDir(udevDataDir).filePath("b" + majorMinor));
    std::string serial;
    for (const QByteArray& line : data.split('\n')) {
        if (line.startsWith("E:ID_SERIAL_SHORT=")) return Trimmed(line.mid(18));
        if (line.startsWith("E:ID_SERIAL=") && serial.empty()) serial = Trimmed(line.mid(12));
    }
    return serial;
}

// os-release values may be quoted and use shell escapes.
QString Unquoted(QString value) {
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    QString out;
    for (int i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        out += value[i];
    }
    return out;
}

}  // namespace

std::string ProcessorText() {
    unsigned int regs[4] = {0, 0, 0, 0};
#if defined(__i386__) || defined(__x86_64__)
    __cpuid(0, regs[0], regs[1], regs[2], regs[3]);
#else
    // No CPUID here: the kernel's identification of the first processor
    // (implementer, variant, part, revision) stands in for it.
    const QByteArray midr =
        ReadSmallFile("/sys/devices/system/cpu/cpu0/regs/identification/midr_el1").trimmed();
    bool ok = false;
    const unsigned long long value = midr.toULongLong(&ok, 16);
    if (ok) {
        regs[0] = static_cast<unsigned int>(value >> 32);
        regs[1] = static_cast<unsigned int>(value);
    }
#endif
    char text[33];
    std::snprintf(text, sizeof text, "%08X%08X%08X%08X", regs[0], regs[1], regs[2], regs[3]);
    return text;
}

std::string DiskSerialText(const MachineSources& sources) {
    const QDir blocks(sources.sysBlockDir);
    const QStringList names =
        blocks.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString& name : names) {
        const QDir disk(blocks.filePath(name));
        // Loop, RAM, zram and device-mapper disks have no device behind them;
        // CD drives and USB sticks are removable. Neither is a fixed disk.
        if (!disk.exists(QStringLiteral("device"))) continue;
        if (ReadSmallFile(disk.filePath("removable")).trimmed() == "1") continue;
        for (const char* file : {"device/serial", "serial"}) {
            const std::string serial = Trimmed(ReadSmallFile(disk.filePath(file)));
            if (!serial.empty()) return serial;
        }
        const QString majorMinor =
            QString::fromLatin1(ReadSmallFile(disk.filePath("dev")).trimmed());
        if (!majorMinor.isEmpty()) {
            const std::string serial = UdevSerial(sources.udevDataDir, majorMinor);
            if (!serial.empty()) return serial;
        }
    }
    return {};
}

bool ComputeMachineCode(QString& code, const MachineSources& sources) {
    std::string fingerprint = ProcessorText() + DiskSerialText(sources);
    if (fingerprint.size() > kFingerprintMaxBytes) fingerprint.resize(kFingerprintMaxBytes);
    const std::string hex = Md5Hex(fingerprint);
    if (hex.empty()) return false;
    code = QString::fromLatin1(hex.data(), static_cast<qsizetype>(hex.size())).toUpper();
    return true;
}

QString GetMachineIdentifier(const MachineSources& sources) {
    ValueStore& store = ValueStore::User();
    const QString stored = store.ReadText(kUidValue);
    if (!stored.isEmpty()) return stored.size() == kIdentifierLength ? stored : QString();
    QString code;
    if (!ComputeMachineCode(code, sources)) return {};
    const QString identifier = code.mid(kIdentifierOffset, kIdentifierLength);
    store.WriteText(kUidValue, identifier);
    return identifier;
}

QString GetOsName(const MachineSources& sources) {
    QFile file(sources.osReleaseFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QString pretty, name, version;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed();
        const QString value = Unquoted(line.mid(eq + 1));
        if (key == QLatin1String("PRETTY_NAME"))
            pretty = value;
        else if (key == QLatin1String("NAME"))
            name = value;
        else if (key == QLatin1String("VERSION_ID"))
            version = value;
    }
    if (!pretty.isEmpty()) return pretty;
    if (!name.isEmpty() && !version.isEmpty()) return name + ' ' + version;
    return name;
}

int GetOsBits() {
    if (sizeof(void*) == 8) return 64;
    // A 32-bit build may still run on a 64-bit kernel.
    utsname uts{};
    if (::uname(&uts) != 0) return 32;
    const QByteArray machine(uts.machine);
    return machine.endsWith("64") || machine == "s390x" ? 64 : 32;
}

bool IsWow64() { return GetOsBits() == 64; }

}  // namespace kiv
