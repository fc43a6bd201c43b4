#include "services/secrets.h"

#include "base/language_file.h"
#include "base/md5.h"
#include "base/service_settings.h"
#include "base/text_table.h"

#include <fstream>
#include <iterator>

namespace kiv::services {
namespace {

constexpr const char* kFallbackProduct = "视频格式转换器";

bool ReadKeyFile(const std::string& path, std::string* key, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return (*error = "cannot read the signing key file " + path, false);
    std::string text;
    text.assign(std::istreambuf_iterator<char>(in), {});
    if (static_cast<long>(text.size()) > kMaxKeyFileBytes)
        return (*error = "the signing key file " + path + " is too long for a key", false);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty()) return (*error = "the signing key file " + path + " is empty", false);
    *key = text;
    return true;
}

}  // namespace

bool LoadSecrets(const std::string& keyFile, Secrets* out, std::string* error) {
    Secrets s;
    QString value;
    if (!keyFile.empty()) {
        if (!ReadKeyFile(keyFile, &s.signingKey, error)) return false;
    } else if (LookupInLanguageFile(LanguageFilePath(), kTextSection, "SK", &value) &&
               !value.isEmpty()) {
        s.signingKey = value.toStdString();
    } else {
        *error = "no signing key: " + LanguageFilePath().toStdString() +
                 " has no \"SK\"; give --signing-key-file";
        return false;
    }
    s.product = LookupInLanguageFile(LanguageFilePath(), kTextSection, "ProductName", &value)
                    ? value.toStdString()
                    : kFallbackProduct;
    // The machine's layers and the file beside the executable (a build
    // tree's); a user's own override is the program's business.
    const ServiceSettings settings =
        ServiceSettings::Load(ServiceSettings::MachineLayers() << ServiceSettings::AppFile());
    s.statsKey = settings.statsKey.toStdString();
    s.thirdPartyHash = Md5Hex(settings.thirdPartyPassword.toStdString());
    *out = std::move(s);
    return true;
}

}  // namespace kiv::services
