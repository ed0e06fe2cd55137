// SPDX-License-Identifier: MIT
#include "weather/Hourly.h"

#include "weather/ModelValues.h"

#include <QJsonArray>

Hourly Hourly::modelObjectWithDictionary(const QJsonValue &value)
{
    Hourly hourly;
    if (!value.isObject())
        return hourly;
    const QJsonObject dictionary = value.toObject();
    const QJsonValue data = dictionary.value(QStringLiteral("data"));
    if (data.isArray()) {
        for (const QJsonValue &element : data.toArray()) {
            if (element.isObject())
                hourly.hours.append(Hour::modelObjectWithDictionary(element));
        }
    }
    hourly.icon = ModelValues::text(dictionary, QStringLiteral("icon"));
    hourly.summary = ModelValues::text(dictionary, QStringLiteral("summary"));
    return hourly;
}
