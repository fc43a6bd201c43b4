// The machine identifier, the disk serial routes and the OS facts, read from
// files that each test lays out in its own temporary home.

#include "report/machine_identity.h"

#include "base/md5.h"
#include "base/value_store.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// A fake /sys/block and /run/udev/data below the temporary home.
kiv::MachineSources FakeSources(const kivtest::TempHome& home) {
    // Only the two directories are created; the os-release file is left absent, so GetOsName finds
    // no file unless a test writes one.
    kiv::MachineSources s;
    s.sysBlockDir = QDir(home.path()).filePath("sys/block");
    s.udevDataDir = QDir(home.path()).filePath("udev");
    s.osReleaseFile = QDir(home.path()).filePath("os-release");
    QDir().mkpath(s.sysBlockDir);
    QDir().mkpath(s.udevDataDir);
    return s;
}

// A block device: device says whether real hardware stands behind it.
void AddDisk(const kivtest::TempHome& home, const QString& name, bool device, bool removable,
             const QByteArray& serial, const QByteArray& dev = {}) {
    // A null serial writes no serial file, while an empty but non-null one such as "" writes an
    // empty file. The device subdirectory exists only when device is true, and dev is written with
    // a trailing newline only when non-empty.
    const QString base = "sys/block/" + name + "/";
    home.writeFile(base + "removable", removable ? "1\n" : "0\n");
    if (device) QDir(home.path()).mkpath(base + "device");
    if (!serial.isNull()) home.writeFile(base + "serial", serial);
    if (!dev.isEmpty()) home.writeFile(base + "dev", dev + "\n");
}

// Takes the uppercase 32-digit MD5 and keeps the 16 digits at positions 8 through 23, the middle
// half. This is the same slice the identifier tests compare against code.mid(8, 16).
QString ExpectedIdentifier(const std::string& fingerprint) {
    return QString::fromStdString(kiv::Md5Hex(fingerprint)).toUpper().mid(8, 16);
}

// The processor text must be exactly 32 uppercase hex digits, and it must be stable between calls
// because the identifier hash is built from it.
TEST(MachineIdentity, ProcessorTextIsFourRegistersInUpperHex) {
    const std::string text = kiv::ProcessorText();
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(QString::fromStdString(text)).hasMatch())
        << text;
    EXPECT_EQ(kiv::ProcessorText(), text);
}

// A stored uid is returned only when it is exactly 16 characters long. Its content is not checked,
// since the trailing Z is not hex and is still accepted. Any other length yields an empty
// identifier, and the stored text is left untouched. The disk with a serial shows that a 15- or
// 17-character value is not replaced by a freshly hashed one.
TEST(MachineIdentity, StoredUidRules) {
    const struct {
        const char* stored;
        const char* expected;
    } cases[] = {
        {"0123456789ABCDEZ", "0123456789ABCDEZ"},  // 16 characters: used as it is
        {"0123456789ABCDE", ""},                   // 15: empty, left alone
        {"0123456789ABCDEF0", ""},                 // 17: the same
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        kivtest::TempHome home;
        const kiv::MachineSources sources = FakeSources(home);
        AddDisk(home, "vda", true, false, "SHOULD-NOT-MATTER");
        // The value goes into the temporary home's user store before the call, so
        // GetMachineIdentifier sees it on its first read.
        ASSERT_TRUE(kiv::ValueStore::User().WriteText("uid", c.stored));
        EXPECT_EQ(kiv::GetMachineIdentifier(sources), c.expected);
        EXPECT_EQ(kiv::ValueStore::User().ReadText("uid"), c.stored);
    }
}

// loop0 has no device directory, so it is not a fixed disk. The fingerprint then falls back to the
// processor text alone.
TEST(MachineIdentity, WithoutDiskSerialTheProcessorTextAloneIsHashed) {
    kivtest::TempHome home;
    const kiv::MachineSources sources = FakeSources(home);
    AddDisk(home, "loop0", false, false, "LOOPSERIAL");  // not a fixed disk
    ASSERT_TRUE(kiv::DiskSerialText(sources).empty());

    QString code;
    ASSERT_TRUE(kiv::ComputeMachineCode(code, sources));
    // The machine code is the full 32-digit uppercase MD5 of the fingerprint, recomputed from the
    // sources on every call.
    EXPECT_EQ(code, QString::fromStdString(kiv::Md5Hex(kiv::ProcessorText())).toUpper());

    const QString id = kiv::GetMachineIdentifier(sources);
    EXPECT_EQ(id, ExpectedIdentifier(kiv::ProcessorText()));
    // The identifier is that code's middle 16 digits, and the first call stores it under "uid".
    EXPECT_EQ(id, code.mid(8, 16));
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{16}$").match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(kiv::ValueStore::User().ReadText("uid"), id);
}

TEST(MachineIdentity, IdentifierNeverChangesOnceStored) {
    kivtest::TempHome home;
    const kiv::MachineSources sources = FakeSources(home);
    // The serial is written with a trailing space, yet the expected fingerprint has none, so the
    // serial is trimmed before it is appended to the processor text.
    AddDisk(home, "vda", true, false, "FIRST-DISK ");
    const QString first = kiv::GetMachineIdentifier(sources);
    EXPECT_EQ(first, ExpectedIdentifier(kiv::ProcessorText() + "FIRST-DISK"));

    // A new disk: the machine code changes, the identifier does not.
    AddDisk(home, "vda", true, false, "SECOND-DISK");
    // AddDisk overwrites the serial file. ComputeMachineCode reflects the new disk, while
    // GetMachineIdentifier keeps returning the stored uid.
    QString code;
    ASSERT_TRUE(kiv::ComputeMachineCode(code, sources));
    EXPECT_NE(code.mid(8, 16), first);
    EXPECT_EQ(kiv::GetMachineIdentifier(sources), first);
    EXPECT_EQ(kiv::ValueStore::User().ReadText("uid"), first);
}

// Disks are taken in name order, and ones without a device directory or marked removable are
// skipped. Surrounding whitespace is trimmed from the serial. A disk whose serial file is missing
// falls back to the udev record named after its dev number, and ID_SERIAL_SHORT is preferred over
// ID_SERIAL. An empty serial file with no dev moves on to the next disk.
TEST(MachineIdentity, DiskSerialComesFromTheFirstFixedDisk) {
    struct Disk {
        const char* name;
        bool device;
        bool removable;
        QByteArray serial;  // null: no serial file
        QByteArray dev;
    };
    struct Case {
        const char* what;
        std::vector<Disk> disks;
        // This record is always written as udev/b8:0, so only a disk whose dev is "8:0" reaches
        // it.
        QByteArray udev;  // contents of udev/b8:0
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"virtual and removable disks are skipped",
         {{"loop0", false, false, "L", {}},
          {"sr0", true, true, "CDROM", {}},
          {"vda", true, false, "  VIRTIO-1  \n", {}}},
         {},
         "VIRTIO-1"},
        {"the first disk by name wins",
         {{"sdb", true, false, "B", {}}, {"sda", true, false, "A", {}}},
         {},
         "A"},
        {"udev short serial",
         {{"sda", true, false, {}, "8:0"}},
         "S:disk/by-id/x\nE:ID_SERIAL=Maker_Model_XYZ123\nE:ID_SERIAL_SHORT=XYZ123\n",
         "XYZ123"},
        {"udev long serial when no short one",
         {{"sda", true, false, {}, "8:0"}},
         "E:ID_SERIAL=Maker_Model_XYZ123\n",
         "Maker_Model_XYZ123"},
        {"a disk without serial is passed over",
         {{"sda", true, false, "", {}}, {"sdb", true, false, "B2", {}}},
         {},
         "B2"},
        {"nothing", {{"zram0", false, false, "Z", {}}}, {}, ""},
    };
    // A fresh home per case keeps disks from one case out of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kivtest::TempHome home;
        const kiv::MachineSources sources = FakeSources(home);
        for (const Disk& d : c.disks) AddDisk(home, d.name, d.device, d.removable, d.serial, d.dev);
        if (!c.udev.isEmpty()) home.writeFile("udev/b8:0", c.udev);
        EXPECT_EQ(kiv::DiskSerialText(sources), c.expected);
    }
}

// PRETTY_NAME wins when present. Otherwise the result is NAME, a space, then VERSION_ID. Single or
// double quotes are stripped and backslash escapes undone, and a missing file gives an empty name.
TEST(MachineIdentity, OsNameFromOsRelease) {
    const struct {
        const char* what;
        QByteArray file;  // null: no file
        const char* expected;
    } cases[] = {
        {"pretty name",
         "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nPRETTY_NAME=\"Debian GNU/Linux 12 "
         "(bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"name and version", "NAME='Some Linux'\nVERSION_ID=3.1\n", "Some Linux 3.1"},
        {"escapes", "PRETTY_NAME=\"A \\\"quoted\\\" OS\"\n", "A \"quoted\" OS"},
        {"no file", QByteArray(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kivtest::TempHome home;
        const kiv::MachineSources sources = FakeSources(home);
        if (!c.file.isNull()) home.writeFile("os-release", c.file);
        EXPECT_EQ(kiv::GetOsName(sources), c.expected);
    }
}

// IsWow64 must be true exactly when 64 bits are reported, and a 64-bit build always reports 64.
TEST(MachineIdentity, OsBits) {
    EXPECT_TRUE(kiv::GetOsBits() == 32 || kiv::GetOsBits() == 64);
    EXPECT_EQ(kiv::IsWow64(), kiv::GetOsBits() == 64);
    if (sizeof(void*) == 8) {
        EXPECT_EQ(kiv::GetOsBits(), 64);
    }
}

}  // namespace
