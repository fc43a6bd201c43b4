#pragma once
// The advertising id of an installation: the per-user value "AdId", or,
// when that is missing and a report asks for it, the number in the name of
// the installer that installed the program ("InstallerName", machine-wide),
// which is then kept as "AdId".

#include <QString>

#include <cstdint>
#include <optional>

namespace kiv {

inline constexpr char kValueAdId[] = "AdId";
inline constexpr char kValueInstallerName[] = "InstallerName";

// The id in an installer's name: extension and folder dropped, then the text
// after the first "_" (or, without one, after the first "-"), when that is a
// positive 64-bit number. "setup_1234.exe" gives 1234; "setup.exe" and
// "setup_abc.exe" give none.
std::optional<std::int64_t> AdIdFromInstallerName(const QString& installerName);

// The id the reports carry, 0 when there is none. With derive, a missing
// "AdId" is worked out from "InstallerName" and stored.
std::int64_t AdvertisingId(bool derive);

}  // namespace kiv
