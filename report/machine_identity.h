#pragma once
// A stable identifier for this installation, and a few facts about the
// operating system, sent with statistics and account requests.
//
// The identifier is worked out once from the processor and the first fixed
// disk, hashed, and kept as the per-user value "uid"; from then on it is only
// read back, so it stays the same when the hardware changes.

#include <QString>

#include <string>

namespace kiv {

// Where the system facts are read from; tests point these at their own files.
struct MachineSources {
    QString sysBlockDir = QStringLiteral("/sys/block");
    QString udevDataDir = QStringLiteral("/run/udev/data");
    QString osReleaseFile = QStringLiteral("/etc/os-release");
};

// CPUID leaf 0 as "%08X%08X%08X%08X" of EAX, EBX, ECX, EDX (32 characters).
std::string ProcessorText();

// The serial number of the first fixed disk that has one; empty when none
// can be read.
std::string DiskSerialText(const MachineSources& sources = {});

// The upper-case MD5 (32 hex digits) of the processor text followed by the
// disk serial text. False when nothing could be computed.
bool ComputeMachineCode(QString& code, const MachineSources& sources = {});

// The 16-character identifier: the stored "uid" when it has exactly 16
// characters; empty (and the stored value left alone) for any other stored
// text; otherwise characters 9 to 24 of the machine code, stored as "uid".
QString GetMachineIdentifier(const MachineSources& sources = {});

// The operating system's name from os-release (PRETTY_NAME, else NAME and
// VERSION_ID); empty when it cannot be read.
QString GetOsName(const MachineSources& sources = {});

// 64 when the operating system is 64-bit, else 32.
int GetOsBits();
// True when the operating system is 64-bit.
bool IsWow64();

}  // namespace kiv
