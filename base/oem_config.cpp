#include "base/oem_config.h"

#include "base/app_globals.h"
#include "base/ini_file.h"

namespace kiv {
namespace {
constexpr int kPartnerIdChars = 259;  // a buffer of 260 with its terminator
}

COemConfig& COemConfig::Instance() {
    static COemConfig config;
    return config;
}

void COemConfig::Load(const QString& oemIniPath) {
    partnerId_ = IniReadText(oemIniPath, "Partner", "Id", kDefaultPartnerId, kPartnerIdChars);
    title_ = IniReadInt(oemIniPath, "main", "title", 0);
}

void COemConfig::Load() { Load(AppPathJoin(CAppGlobals::Instance().appFolder(), "oem.ini")); }

QString COemConfig::ProductTitle() const {
    return QString::fromUtf8(title_ == 1 ? kPartnerProductTitle : kProductTitle);
}

}  // namespace kiv
