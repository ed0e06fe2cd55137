// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// One data point of the forecast's daily block. Times are seconds since 1970.
struct Day
{
    double apparentTemperatureMax = 0;
    double apparentTemperatureMaxTime = 0;
    double apparentTemperatureMin = 0;
    double apparentTemperatureMinTime = 0;
    double cloudCover = 0;
    double dewPoint = 0;
    double humidity = 0;
    std::optional<QString> icon;
    double ozone = 0;
    double precipIntensity = 0;
    double precipIntensityMax = 0;
    double precipIntensityMaxTime = 0; // no answer key fills it
    double precipProbability = 0;
    std::optional<QString> precipType;
    double pressure = 0;
    std::optional<QString> summary;
    double sunriseTime = 0;
    double sunsetTime = 0;
    double temperatureMax = 0;
    double temperatureMaxTime = 0;
    double temperatureMin = 0;
    double temperatureMinTime = 0;
    double time = 0;
    double visibility = 0;
    double windBearing = 0;
    double windSpeed = 0;

    // Whether the answer carried the temperatures: a temperature of 0 is a value.
    bool hasTemperatureMax = false;
    bool hasTemperatureMin = false;

    static Day modelObjectWithDictionary(const QJsonValue &value);

    // The 23 numbers in the order the day snapshot lists them, with their answer keys.
    static const QList<std::pair<QString, double Day::*>> &numberFields();
    // The times that move to the location's wall clock.
    static const QList<double Day::*> &shiftedTimes();
};
