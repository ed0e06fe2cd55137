// SPDX-License-Identifier: MIT
#pragma once

#include "weather/Daily.h"
#include "weather/Hourly.h"

#include <QJsonValue>

#include <optional>

// One decoded forecast answer. While it is built every time moves onto the wall clock of the
// forecast's location, so a time shown in the computer's zone reads as the local time there.
struct Main
{
    Daily daily;
    Hourly hourly;
    std::optional<QString> unitsType; // "units" of "flags": the units system of the answer
    double timezoneOffset = 0; // hours from GMT at the location

    // The shift uses the computer's offset from GMT at Clock's now, taken once for the answer.
    static Main modelObjectWithDictionary(const QJsonValue &value);
};
