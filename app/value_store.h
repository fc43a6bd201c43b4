#pragma once
// Typed per-user values (text and 32-bit), kept between runs. A missing value
// reads as the caller's default; every write is atomic, so a process killed
// in the middle of one leaves the earlier values readable.

#include <QString>

#include <cstdint>
#include <optional>

namespace kiv {

class ValueStore {
public:
    // $XDG_CONFIG_HOME/kiv_video_converter/, read and written.
    static ValueStore& User();
    // /etc/kiv_video_converter/, read only ("InstallerName").
    static ValueStore& Machine();

    // Empty when absent; at most maxChars characters.
    QString ReadText(const QString& name, int maxChars = 260) const;
    // Leaves value unchanged when absent; true when it was read.
    bool ReadDword(const QString& name, std::uint32_t& value) const;
    bool Exists(const QString& name) const;

    bool WriteText(const QString& name, const QString& value);
    bool WriteDword(const QString& name, std::uint32_t value);
    bool DeleteValue(const QString& name);
};

}  // namespace kiv
