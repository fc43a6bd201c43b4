#pragma once
// Once a day: the automatic update check remembers the day it ran. The day
// of the month ("UpdateDay") stays for older readers; the whole date
// ("UpdateDate", YYYY-MM-DD) decides, so the same day of the next month
// checks again.

#include <QDate>

namespace kiv {

inline constexpr char kValueUpdateDay[] = "UpdateDay";
inline constexpr char kValueUpdateDate[] = "UpdateDate";

// True unless the stored date is today. A store without one is due.
bool DailyCheckDue(const QDate& today);
// Stores today as the day and the date of the last automatic check.
void MarkDailyCheck(const QDate& today);

}  // namespace kiv
