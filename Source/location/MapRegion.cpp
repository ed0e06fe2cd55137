// SPDX-License-Identifier: MIT
#include "location/MapRegion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Metres per degree of latitude on the mean-radius sphere.
constexpr double metresPerDegree = 6371008.8 * std::numbers::pi / 180.0;

}

MapRegion MapRegion::makeWithDistance(const QGeoCoordinate &center, double latitudinalMetres,
                                      double longitudinalMetres)
{
    MapRegion region;
    region.center = QGeoCoordinate(center.latitude(), center.longitude());
    // One degree of latitude is about 111195 m, so 1000 m gives about 0.009 degrees.
    region.latitudeDelta = latitudinalMetres / metresPerDegree;
    const double cosine = std::cos(center.latitude() * std::numbers::pi / 180.0);
    // A degree of longitude shrinks with cos(latitude): at 60° 1000 m spans about 0.018 degrees;
    // the 1e-6 floor avoids dividing by zero at the poles, and 360 caps the span.
    region.longitudeDelta = std::min(360.0, longitudinalMetres / (metresPerDegree * std::max(cosine, 1e-6)));
    return region;
}
