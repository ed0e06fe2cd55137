// SPDX-License-Identifier: MIT
#include "weather/Day.h"

#include "weather/ModelValues.h"

// Each pair ties an answer key to the Day field it fills, and modelObjectWithDictionary walks this
// list to read the numbers. The static list is built once, on the first call, and shared by every
// later call.
const QList<std::pair<QString, double Day::*>> &Day::numberFields()
{
    static const QList<std::pair<QString, double Day::*>> fields = {
        { QStringLiteral("apparentTemperatureMax"), &Day::apparentTemperatureMax },
        { QStringLiteral("apparentTemperatureMaxTime"), &Day::apparentTemperatureMaxTime },
        { QStringLiteral("apparentTemperatureMin"), &Day::apparentTemperatureMin },
        { QStringLiteral("apparentTemperatureMinTime"), &Day::apparentTemperatureMinTime },
        { QStringLiteral("cloudCover"), &Day::cloudCover },
        { QStringLiteral("dewPoint"), &Day::dewPoint },
        { QStringLiteral("humidity"), &Day::humidity },
        { QStringLiteral("ozone"), &Day::ozone },
        { QStringLiteral("precipIntensity"), &Day::precipIntensity },
        { QStringLiteral("precipIntensityMax"), &Day::precipIntensityMax },
        { QStringLiteral("precipIntensityMaxTime"), &Day::precipIntensityMaxTime },
        { QStringLiteral("precipProbability"), &Day::precipProbability },
        { QStringLiteral("pressure"), &Day::pressure },
        { QStringLiteral("sunriseTime"), &Day::sunriseTime },
        { QStringLiteral("sunsetTime"), &Day::sunsetTime },
        { QStringLiteral("temperatureMax"), &Day::temperatureMax },
        { QStringLiteral("temperatureMaxTime"), &Day::temperatureMaxTime },
        { QStringLiteral("temperatureMin"), &Day::temperatureMin },
        { QStringLiteral("temperatureMinTime"), &Day::temperatureMinTime },
        { QStringLiteral("time"), &Day::time },
        { QStringLiteral("visibility"), &Day::visibility },
        { QStringLiteral("windBearing"), &Day::windBearing },
        { QStringLiteral("windSpeed"), &Day::windSpeed },
    };
    return fields;
}

const QList<double Day::*> &Day::shiftedTimes()
{
    // These seven fields are the times among the numbers in numberFields. Like that list, it is
    // built on the first call and reused.
    static const QList<double Day::*> times = { &Day::time, &Day::sunriseTime, &Day::sunsetTime,
        &Day::temperatureMaxTime, &Day::temperatureMinTime, &Day::apparentTemperatureMaxTime,
        &Day::apparentTemperatureMinTime };
    return times;
}

// A value that is not a JSON object gives a Day with every number 0, no icon, precipitation type
// or summary, and both temperature flags false.
Day Day::modelObjectWithDictionary(const QJsonValue &value)
{
    Day day;
    if (!value.isObject())
        return day;
    const QJsonObject dictionary = value.toObject();
    for (const auto &[key, field] : numberFields()) {
        // precipIntensityMaxTime is left out of the loop, so it keeps its default of 0 even when
        // the answer carries that key. Every other pair in numberFields is read.
        if (field != &Day::precipIntensityMaxTime)
            day.*field = ModelValues::number(dictionary, key);
    }
    day.icon = ModelValues::text(dictionary, QStringLiteral("icon"));
    day.precipType = ModelValues::text(dictionary, QStringLiteral("precipType"));
    day.summary = ModelValues::text(dictionary, QStringLiteral("summary"));
    // The flags come from a separate lookup of the same keys, so a reading of 0 can be told from a
    // missing one. The number fields above cannot show that difference, since a missing
    // temperature also leaves its field at 0.
    day.hasTemperatureMax = ModelValues::objectOrNil(dictionary, QStringLiteral("temperatureMax")).has_value();
    day.hasTemperatureMin = ModelValues::objectOrNil(dictionary, QStringLiteral("temperatureMin")).has_value();
    return day;
}
