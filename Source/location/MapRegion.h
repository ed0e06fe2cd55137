// SPDX-License-Identifier: MIT
#pragma once

#include <QGeoCoordinate>

// A part of the map: its centre and the degrees it spans north to south and east to west.
struct MapRegion
{
    QGeoCoordinate center;
    double latitudeDelta = 0;
    double longitudeDelta = 0;

    // The region that spans the given metres north to south and east to west around the centre.
    static MapRegion makeWithDistance(const QGeoCoordinate &center, double latitudinalMetres,
                                      double longitudinalMetres);

    friend bool operator==(const MapRegion &, const MapRegion &) = default;
};
