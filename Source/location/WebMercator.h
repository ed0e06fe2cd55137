// SPDX-License-Identifier: MIT
#pragma once

#include <QGeoCoordinate>
#include <QPointF>

// The Web-Mercator projection of the tile map. A world point is normalised: x from 0 at 180° W to 1
// at 180° E, y from 0 at the north edge (85.05° N) to 1 at the south edge (85.05° S). At zoom z
// the world is 256 × 2^z pixels wide and high.
struct WebMercator
{
    static constexpr double maximumLatitude = 85.0511287798066;
    static constexpr double tileSize = 256.0;

    // Latitudes past the edges project onto the edge.
    static QPointF project(double latitude, double longitude);
    static QPointF project(const QGeoCoordinate &coordinate)
    {
        return project(coordinate.latitude(), coordinate.longitude());
    }
    // x wraps around the world; y is held to the edges.
    static QGeoCoordinate unproject(const QPointF &point);
};
