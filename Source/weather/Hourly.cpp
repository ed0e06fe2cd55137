// SPDX-License-Identifier: MIT
#include "weather/Hourly.h"

#include "weather/ModelValues.h"


// A value that is not a JSON object gives an empty block. Otherwise the hours, icon and summary
// are all read from that one object.
Hourly Hourly::modelObjectWithDictionary(const QJsonValue &value)
{
    Hourly hourly;
    if (!value.isObject())
        return hourly;
    const QJsonObject dictionary = value.toObject();
    hourly.hours = ModelValues::dataList<Hour>(dictionary);
    hourly.icon = ModelValues::text(dictionary, QStringLiteral("icon"));
    hourly.summary = ModelValues::text(dictionary, QStringLiteral("summary"));
    return hourly;
}
