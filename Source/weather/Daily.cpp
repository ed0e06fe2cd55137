// SPDX-License-Identifier: MIT
#include "weather/Daily.h"

#include "weather/ModelValues.h"

#include <QJsonArray>

Daily Daily::modelObjectWithDictionary(const QJsonValue &value)
{
    Daily daily;
    if (!value.isObject())
        return daily;
    const QJsonObject dictionary = value.toObject();
    const QJsonValue data = dictionary.value(QStringLiteral("data"));
    if (data.isArray()) {
        for (const QJsonValue &element : data.toArray()) {
            if (element.isObject())
                daily.days.append(Day::modelObjectWithDictionary(element));
        }
    }
    daily.icon = ModelValues::text(dictionary, QStringLiteral("icon"));
    daily.summary = ModelValues::text(dictionary, QStringLiteral("summary"));
    return daily;
}

const Day *Daily::dayForDate(const QDateTime &date) const
{
    for (const Day &day : days) {
        if (isDateSameDayAsDate(QDateTime::fromMSecsSinceEpoch(qint64(day.time * 1000)), date))
            return &day;
    }
    return nullptr;
}

bool Daily::isDateSameDayAsDate(const QDateTime &a, const QDateTime &b)
{
    return a.toLocalTime().date() == b.toLocalTime().date();
}
