// SPDX-License-Identifier: MIT
#include "weather/Hour.h"

#include "weather/ModelValues.h"

#include <QList>

#include <utility>

// A value that is not a JSON object gives an Hour with every number 0 and no icon or summary.
Hour Hour::modelObjectWithDictionary(const QJsonValue &value)
{
    Hour hour;
    if (!value.isObject())
        return hour;
    const QJsonObject dictionary = value.toObject();
    // Key-to-field table, built once on the first call and reused. Unlike Day, every entry is
    // read, and a number added to Hour stays 0 until it gets a row here.
    static const QList<std::pair<QString, double Hour::*>> numbers = {
        { QStringLiteral("apparentTemperature"), &Hour::apparentTemperature },
        { QStringLiteral("cloudCover"), &Hour::cloudCover },
        { QStringLiteral("dewPoint"), &Hour::dewPoint },
        { QStringLiteral("humidity"), &Hour::humidity },
        { QStringLiteral("ozone"), &Hour::ozone },
        { QStringLiteral("precipIntensity"), &Hour::precipIntensity },
        { QStringLiteral("precipProbability"), &Hour::precipProbability },
        { QStringLiteral("pressure"), &Hour::pressure },
        { QStringLiteral("temperature"), &Hour::temperature },
        { QStringLiteral("time"), &Hour::time },
        { QStringLiteral("visibility"), &Hour::visibility },
        { QStringLiteral("windBearing"), &Hour::windBearing },
        { QStringLiteral("windSpeed"), &Hour::windSpeed },
    };
    for (const auto &[key, field] : numbers)
        hour.*field = ModelValues::number(dictionary, key);
    hour.icon = ModelValues::text(dictionary, QStringLiteral("icon"));
    hour.summary = ModelValues::text(dictionary, QStringLiteral("summary"));
    return hour;
}
