#include "update/installer_signature.h"

#include "base/app_globals.h"
#include "base/value_store.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace kiv {
namespace {

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

PkeyPtr ReadPublicKey(const QString& path) {
    PkeyPtr none(nullptr, &EVP_PKEY_free);
    QFile f(path);
    // A public key in PEM is a few lines; more is not one.
    constexpr qint64 kMaxKeyFile = 16 * 1024;
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxKeyFile) return none;
    const QByteArray pem = f.readAll();
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), pem.size()),
                                                  &BIO_free);
    if (!bio) return none;
    PkeyPtr key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return none;
    return key;
}

// The file's bytes mapped read-only: an installer may be hundreds of
// megabytes, and Ed25519 signs the message whole.
class MappedFile {
public:
    explicit MappedFile(const QString& path) {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return;
        size_ = static_cast<std::size_t>(st.st_size);
        void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
        if (p != MAP_FAILED) data_ = static_cast<const unsigned char*>(p);
    }
    ~MappedFile() {
        if (data_) ::munmap(const_cast<unsigned char*>(data_), size_);
        if (fd_ >= 0) ::close(fd_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    const unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    int fd_ = -1;
    std::size_t size_ = 0;
    const unsigned char* data_ = nullptr;
};

}  // namespace

QString UpdatePublicKeyFile() {
    for (const QString& folder : {ValueStore::Machine().folder(), ExecutableFolder()}) {
        const QString path = AppPathJoin(folder, kUpdateKeyFileName);
        if (QFileInfo(path).isFile()) return path;
    }
    return {};
}

bool VerifyInstallerSignature(const QString& file, const QByteArray& signature,
                              const QString& publicKeyFile) {
    if (signature.size() != kSignatureBytes || publicKeyFile.isEmpty()) return false;
    const PkeyPtr key = ReadPublicKey(publicKeyFile);
    if (!key) return false;
    const MappedFile bytes(file);
    if (!bytes.data()) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 hashes internally: no digest is named.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(
               ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
               static_cast<std::size_t>(signature.size()), bytes.data(), bytes.size()) == 1;
}

}  // namespace kiv
