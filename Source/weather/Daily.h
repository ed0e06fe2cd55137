// SPDX-License-Identifier: MIT
#pragma once

#include "weather/Day.h"

#include <QDateTime>
#include <QList>

#include <optional>

// The forecast's daily block.
struct Daily
{
    QList<Day> days;
    std::optional<QString> icon;
    std::optional<QString> summary;

    static Daily modelObjectWithDictionary(const QJsonValue &value);

    // The first day, in list order, whose time falls on the same local calendar day as the date.
    const Day *dayForDate(const QDateTime &date) const;
    static bool isDateSameDayAsDate(const QDateTime &a, const QDateTime &b);
};
