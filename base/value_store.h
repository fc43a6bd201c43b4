#pragma once
// Typed per-user values (text and 32-bit), kept between runs. A missing value
// reads as the caller's default; every write is atomic, so a process killed
// in the middle of one leaves the earlier values readable.
//
// The values live in one file, "values", in the store's folder. Names are
// case-insensitive; a name the file holds twice counts once, as its first copy. Blank lines, CR LF
// line ends and lines of an unknown type are passed over (the unknown ones are written back). A
// file whose header, trailer or value lines cannot be parsed (damaged by hand or by a broken disk)
// reads as empty and is never overwritten silently: the first write moves it aside as
// "values.corrupt-<time>" and starts afresh; when it cannot be moved, the write is refused.

#include <QString>

#include <cstdint>
#include <optional>

namespace kiv {

class ValueStore {
public:
    // $XDG_CONFIG_HOME/kiv_video_converter/, read and written. The folder is
    // looked up at every call, so a changed environment takes effect at once.
    static ValueStore& User();
    // /etc/kiv_video_converter/, read only ("InstallerName"). The environment
    // variable KIV_MACHINE_CONFIG_DIR names another folder (tests, packaging).
    static ValueStore& Machine();

    // A store in a folder of the caller's choice.
    explicit ValueStore(const QString& folder, bool readOnly = false);

    QString folder() const;
    QString filePath() const;  // folder() + "/values"
    // True when the file exists but cannot be parsed.
    bool IsCorrupt() const;

    // Empty when absent; at most maxChars characters.
    QString ReadText(const QString& name, int maxChars = 260) const;
    // Leaves value unchanged when absent; true when it was read.
    bool ReadDword(const QString& name, std::uint32_t& value) const;
    bool Exists(const QString& name) const;

    bool WriteText(const QString& name, const QString& value);
    bool WriteDword(const QString& name, std::uint32_t value);
    bool DeleteValue(const QString& name);

private:
    enum class Kind { User, Machine, Fixed };
    ValueStore(Kind kind, bool readOnly);

    Kind kind_;
    bool readOnly_;
    QString fixedFolder_;
};

// The installed version: "Version" as the installer stored it, else the
// version this build carries (a program run from its build tree or from a
// package that stores none has no installer to write it).
QString InstalledVersion();

// The package's install script runs as root and reaches no user's store, so
// it leaves "SendInstallMessage" machine-wide, holding the time of that
// install. A user's run takes it over once per install: the per-user flag is
// set (the update worker sends the install report and deletes it) and the
// time is kept as "InstallStamp". True when the flag was set now.
bool AdoptMachineInstallMessage();

}  // namespace kiv
