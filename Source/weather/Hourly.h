// SPDX-License-Identifier: MIT
#pragma once

#include "weather/Hour.h"

#include <QList>

#include <optional>

// The forecast's hourly block.
struct Hourly
{
    QList<Hour> hours;
    std::optional<QString> icon;
    std::optional<QString> summary;

    static Hourly modelObjectWithDictionary(const QJsonValue &value);
};
