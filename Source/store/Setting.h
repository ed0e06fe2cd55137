// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// One setting of the journal library: Setting{ key, value }.
struct Setting
{
    QString key;
    QString value;

    bool operator==(const Setting &) const = default;
};
