// SPDX-License-Identifier: MIT
#pragma once

#include "location/Placemark.h"

#include <QString>

// One place found by a place search: its name (empty when it has none) and its placemark, whose
// location is where it lies.
struct MapItem
{
    QString name;
    Placemark placemark;
};
