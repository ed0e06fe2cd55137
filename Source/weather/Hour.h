// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonValue>
#include <QMetaType>
#include <QString>

#include <optional>

// One data point of the forecast's hourly block. `time` is seconds since 1970.
struct Hour
{
    double apparentTemperature = 0;
    double cloudCover = 0;
    double dewPoint = 0;
    double humidity = 0;
    std::optional<QString> icon;
    double ozone = 0;
    double precipIntensity = 0;
    double precipProbability = 0;
    double pressure = 0;
    std::optional<QString> summary;
    double temperature = 0;
    double time = 0;
    double visibility = 0;
    double windBearing = 0;
    double windSpeed = 0;

    static Hour modelObjectWithDictionary(const QJsonValue &value);
};

Q_DECLARE_METATYPE(Hour)
