#pragma once
// A temporary home for the account tests: the account host, the machine's
// identifier and the text table of the build (whose "SK" kiv-services signs
// with), all set before the first request and put back afterwards.

#include "tests/support/temp_home.h"

#include <QString>

#include <memory>
#include <string>

namespace accounttest {

inline constexpr char kUid[] = "ABCDEF0123456789";

class AccountHome {
public:
    // host: the account service's base address; moreIni: further lines of
    // the per-user services.ini.
    explicit AccountHome(const QString& host, const QByteArray& moreIni = {});
    ~AccountHome();
    AccountHome(const AccountHome&) = delete;
    AccountHome& operator=(const AccountHome&) = delete;

    kivtest::TempHome& home() { return *home_; }

private:
    std::unique_ptr<kivtest::TempHome> home_;
};

// The build's text table and its signing key.
QString BuildLanguageFile();
std::string BuildSigningKey();

}  // namespace accounttest
