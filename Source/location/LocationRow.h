// SPDX-License-Identifier: MIT
#pragma once

#include "library/AttributedString.h"

#include <QString>

#include <optional>

// The kind of a row of the location picker's list.
enum class LocationType
{
    Assigned, // the entry's location as handed in; always the first row
    Current, // the current location; always the second row
    Remove, // removes the entry's location; always the third row, at (0, 0)
    SearchResult, // a place found by the last search
    Separator, // between the fixed rows and the search rows; cannot be chosen
    NoResults, // "No search results", or that the search failed; cannot be chosen
};

// One row of the location picker's list. Rows are compared by identity.
struct LocationRow
{
    LocationType type = LocationType::Assigned;
    QString name; // the header's first line while the row is selected
    QString address; // the header's second line
    QString description; // the row's text when it has no styled one
    std::optional<AttributedString> descriptionWithStyle;
    double latitude = 0;
    double longitude = 0;
    bool pinManuallyMoved = false; // the coordinate was set by dragging the map's pin
};
