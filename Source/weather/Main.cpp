// SPDX-License-Identifier: MIT
#include "weather/Main.h"

#include "platform/Clock.h"
#include "weather/ModelValues.h"

Main Main::modelObjectWithDictionary(const QJsonValue &value)
{
    Main main;
    // Anything but an object gives a Main with no days, no hours, no units and an offset of 0.
    if (!value.isObject())
        return main;
    const QJsonObject dictionary = value.toObject();
    main.daily = Daily::modelObjectWithDictionary(dictionary.value(QStringLiteral("daily")));
    main.hourly = Hourly::modelObjectWithDictionary(dictionary.value(QStringLiteral("hourly")));
    const QJsonValue flags = dictionary.value(QStringLiteral("flags"));
    if (flags.isObject())
        main.unitsType = ModelValues::text(flags.toObject(), QStringLiteral("units"));
    main.timezoneOffset = ModelValues::number(dictionary, QStringLiteral("offset"));

    const int localOffset = Clock::shared().now().toLocalTime().offsetFromUtc();
    // Example: an offset of -5 with the computer at GMT+1 gives -18000 - 3600 = -21600 s. An
    // instant shown in the computer's zone then reads six hours earlier, which is the location's
    // wall time.
    const double shift = main.timezoneOffset * 3600 - localOffset;
    for (Day &day : main.daily.days) {
        for (double Day::*field : Day::shiftedTimes())
            day.*field += shift;
    }
    for (Hour &hour : main.hourly.hours)
        hour.time += shift;
    return main;
}
