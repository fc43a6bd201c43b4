#include "report/ad_id.h"

#include "base/value_store.h"

#include <QFileInfo>

namespace kiv {
namespace {

std::optional<std::int64_t> PositiveNumber(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    for (QChar c : text)
        if (c < '0' || c > '9') return std::nullopt;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok || value <= 0) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

}  // namespace

std::optional<std::int64_t> AdIdFromInstallerName(const QString& installerName) {
    // The name may come with a Windows or a POSIX folder.
    QString name = installerName;
    name.replace('\\', '/');
    const QString base = QFileInfo(name).completeBaseName();
    qsizetype mark = base.indexOf('_');
    if (mark < 0) mark = base.indexOf('-');
    if (mark < 0) return std::nullopt;
    return PositiveNumber(base.mid(mark + 1));
}

std::int64_t AdvertisingId(bool derive) {
    ValueStore& user = ValueStore::User();
    if (user.Exists(kValueAdId)) {
        bool ok = false;
        const qlonglong value = user.ReadText(kValueAdId).trimmed().toLongLong(&ok);
        return ok ? static_cast<std::int64_t>(value) : 0;
    }
    if (!derive) return 0;
    const auto id = AdIdFromInstallerName(ValueStore::Machine().ReadText(kValueInstallerName));
    if (!id) return 0;
    user.WriteText(kValueAdId, QString::number(*id));
    return *id;
}

}  // namespace kiv
