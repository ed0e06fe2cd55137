// SPDX-License-Identifier: MIT
#include "weather/Daily.h"

#include "weather/ModelValues.h"


// A value that is not a JSON object gives an empty block: no days, and neither icon nor summary
// set.
Daily Daily::modelObjectWithDictionary(const QJsonValue &value)
{
    Daily daily;
    if (!value.isObject())
        return daily;
    const QJsonObject dictionary = value.toObject();
    daily.days = ModelValues::dataList<Day>(dictionary);
    daily.icon = ModelValues::text(dictionary, QStringLiteral("icon"));
    daily.summary = ModelValues::text(dictionary, QStringLiteral("summary"));
    return daily;
}

const Day *Daily::dayForDate(const QDateTime &date) const
{
    for (const Day &day : days) {
        // Day times are seconds, so they are scaled to milliseconds (1500000000 becomes
        // 1500000000000); the qint64 cast drops any fraction of a millisecond.
        if (isDateSameDayAsDate(QDateTime::fromMSecsSinceEpoch(qint64(day.time * 1000)), date))
            return &day;
    }
    return nullptr;
}

bool Daily::isDateSameDayAsDate(const QDateTime &a, const QDateTime &b)
{
    // Both instants go to local time before their dates compare, so they can match even when their
    // UTC dates differ.
    return a.toLocalTime().date() == b.toLocalTime().date();
}
