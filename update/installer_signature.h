#pragma once
// The detached Ed25519 signature every downloaded installer must carry. The
// public key comes from the machine-wide settings folder (where an
// administrator or a package may pin one) or from beside the program (put
// there by the build); never from a per-user file, which anything the user
// runs could change.

#include <QByteArray>
#include <QString>

namespace kiv {

inline constexpr char kUpdateKeyFileName[] = "update_key.pem";
// An Ed25519 signature is exactly this long.
inline constexpr int kSignatureBytes = 64;

// The key file: kUpdateKeyFileName in the machine-wide folder, else beside
// the program; empty when there is neither.
QString UpdatePublicKeyFile();

// True when signature is a valid Ed25519 signature of the whole file by the
// public key in publicKeyFile (PEM). Any failure to read the key or the file
// is a refusal.
bool VerifyInstallerSignature(const QString& file, const QByteArray& signature,
                              const QString& publicKeyFile);

}  // namespace kiv
