#include "account_home.h"

#include "base/language_file.h"
#include "base/oem_config.h"
#include "base/service_settings.h"
#include "base/text_table.h"
#include "base/value_store.h"

namespace accounttest {

QString BuildLanguageFile() {
    return qEnvironmentVariable("KIV_APP_BIN_DIR") + "/language/" +
           kiv::LanguageFileName(kiv::kLanguageCodePage);
}

std::string BuildSigningKey() {
    QString key;
    kiv::LookupInLanguageFile(BuildLanguageFile(), kiv::kTextSection, "SK", &key);
    return key.toStdString();
}

AccountHome::AccountHome(const QString& host, const QByteArray& moreIni)
    : home_(std::make_unique<kivtest::TempHome>()) {
    home_->writeFile("config/kiv_video_converter/services.ini",
                     "[Hosts]\nAccount=" + host.toUtf8() + "\n" + moreIni);
    kiv::ServiceSettings::Reload();
    kiv::SetLanguageFileOverride(BuildLanguageFile());
    // No oem.ini here: the partner id is its default.
    kiv::COemConfig::Instance().Load(home_->path() + "/oem.ini");
    kiv::ValueStore::User().WriteText("uid", kUid);
}

AccountHome::~AccountHome() {
    kiv::SetLanguageFileOverride(QString());
    home_.reset();
    kiv::ServiceSettings::Reload();
}

}  // namespace accounttest
