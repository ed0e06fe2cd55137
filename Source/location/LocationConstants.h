// SPDX-License-Identifier: MIT
#pragma once

// Sizes of the location picker's row drawing, in points, whatever the row's height.
struct LocationConstants
{
    LocationConstants() = delete;

    // The separator row's line.
    static constexpr double separatorLineWidth = 1.0;
    // The selected row's fill: its border and the radius of its corners.
    static constexpr double borderWidth = 2.0;
    static constexpr double cornerRadius = 5.0;
};
