#include "update/daily_check.h"

#include "base/value_store.h"

namespace kiv {

bool DailyCheckDue(const QDate& today) {
    return ValueStore::User().ReadText(kValueUpdateDate) != today.toString(Qt::ISODate);
}

void MarkDailyCheck(const QDate& today) {
    ValueStore& user = ValueStore::User();
    user.WriteDword(kValueUpdateDay, static_cast<std::uint32_t>(today.day()));
    user.WriteText(kValueUpdateDate, today.toString(Qt::ISODate));
}

}  // namespace kiv
