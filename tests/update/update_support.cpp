#include "update_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>
#include <openssl/pem.h>

namespace updatetest {

struct KeyPair::Key {
    EVP_PKEY* pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

KeyPair::KeyPair(const QString& publicFile)
    : key_(std::make_unique<Key>()), publicFile_(publicFile) {
    key_->pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key_->pkey);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    WriteFile(publicFile, QByteArray(data, static_cast<qsizetype>(n)));
    BIO_free(bio);
}

KeyPair::~KeyPair() = default;

QByteArray KeyPair::Sign(const QByteArray& message) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    QByteArray sig(64, '\0');
    std::size_t length = static_cast<std::size_t>(sig.size());
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_->pkey);
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &length,
                   reinterpret_cast<const unsigned char*>(message.constData()),
                   static_cast<std::size_t>(message.size()));
    EVP_MD_CTX_free(ctx);
    sig.resize(static_cast<qsizetype>(length));
    return sig;
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QStringList MakeInstallerRecorder(const QString& folder, const QString& log) {
    const QString script = QDir(folder).filePath("record-installer.sh");
    WriteFile(script, "#!/bin/sh\necho \"install $*\" >> \"" + QFile::encodeName(log) + "\"\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return {script, "--yes"};
}

}  // namespace updatetest
