// What a request is made of before it leaves: the signature, the escaped
// values, the version digits and the password texts; and the fetch with its
// two fall-backs.

#include "account/account_api.h"
#include "base/md5.h"
#include "base/service_settings.h"
#include "base/text_table.h"
#include "base/value_store.h"
#include "net/transport.h"

namespace kiv {
namespace {

// The raw socket and the plain GET each get this long.
constexpr int kFallbackTimeoutMs = 20'000;
// Major, minor and build number; a fourth (revision) number is not sent.
constexpr int kVersionParts = 3;

bool KeptAsIs(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '!':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '-':
        case '.':
        case '/':
        case ':':
        case '_':
        case '~':
            return true;
        default:
            return false;
    }
}

// The number a version part starts with, in decimal without leading zeros;
// "0" when it starts with none.
QString LeadingNumber(const QString& part) {
    QString digits;
    for (QChar c : part.trimmed()) {
        if (c < '0' || c > '9') break;
        if (!(digits.isEmpty() && c == '0')) digits += c;
    }
    return digits.isEmpty() ? QStringLiteral("0") : digits;
}

}  // namespace

QString CAccountApi::SignParams(const QString& signedString) {
    // Read at every signing: the text table may be replaced while we run.
    const QString key = GetText(QStringLiteral("SK"));
    return QString::fromStdString(Md5Hex((signedString + key).toStdString()));
}

bool CAccountApi::EscapeUrlComponent(const QString& text, QString* out) {
    static constexpr char kHex[] = "0123456789abcdef";
    const QByteArray bytes = text.toUtf8();
    QByteArray escaped;
    escaped.reserve(qMin<qsizetype>(bytes.size() * 3, kEscapedValueMaxBytes + 3));
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (KeptAsIs(c)) {
            escaped += ch;
        } else {
            escaped += '%';
            escaped += kHex[c >> 4];
            escaped += kHex[c & 15];
        }
        // A cut value would be a different account, signed as this one.
        if (escaped.size() > kEscapedValueMaxBytes) {
            if (out) out->clear();
            return false;
        }
    }
    if (out) *out = QString::fromLatin1(escaped);
    return true;
}

QString CAccountApi::VersionDigits(const QString& version) {
    const QStringList parts = version.split('.');
    QString digits;
    for (int i = 0; i < kVersionParts; ++i)
        digits += i < parts.size() ? LeadingNumber(parts[i]) : QStringLiteral("0");
    return digits;
}

QString CAccountApi::VersionDigits() { return VersionDigits(InstalledVersion()); }

QString CAccountApi::ThirdPartyPassword() { return ServiceSettings::Get().thirdPartyPassword; }

QString CAccountApi::PasswordTextFor(std::int32_t loginType) {
    return loginType == LOGIN_MOBILE ? QString() : ThirdPartyPassword();
}

QByteArray CAccountApi::FetchApiText(const QString& url) {
    const QString pair = ServiceSettings::Get().basicAuth;
    const qsizetype colon = pair.indexOf(':');
    const QString user = colon < 0 ? pair : pair.left(colon);
    const QString password = colon < 0 ? QString() : pair.mid(colon + 1);
    QByteArray body = CurlGetBytes(url, user, password);
    if (body.isEmpty()) body = SocketGet(url, kFallbackTimeoutMs).toUtf8();
    if (body.isEmpty()) body = WinInetGetText(url, false, kFallbackTimeoutMs).toUtf8();
    return body;
}

}  // namespace kiv
