// SPDX-License-Identifier: MIT
#include "shared/StartOfDay.h"

QDateTime startOfDay(const QDateTime &date)
{
    if (!date.isValid())
        return date;
    // Asked afresh each call, so a change of the system's time zone is followed.
    const QDateTime start = date.toLocalTime().date().startOfDay(Qt::LocalTime);
    return start.isValid() ? start.toUTC() : date;
}
