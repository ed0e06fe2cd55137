// SPDX-License-Identifier: MIT
#include "location/WebMercator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

}

QPointF WebMercator::project(double latitude, double longitude)
{
    // Clamping keeps tan and 1/cos finite, and a latitude at or past the limit lands on y 0 or 1.
    // Latitude 0 gives tan 0 + 1/cos 0 = 1, and log 1 = 0, so y = 0.5.
    const double phi = radians(std::clamp(latitude, -maximumLatitude, maximumLatitude));
    const double x = (longitude + 180.0) / 360.0;
    const double y = (1.0 - std::log(std::tan(phi) + 1.0 / std::cos(phi)) / std::numbers::pi) / 2.0;
    return { x, std::clamp(y, 0.0, 1.0) };
}

QGeoCoordinate WebMercator::unproject(const QPointF &point)
{
    // fmod keeps the sign, so x -0.25 stays -0.25 and adding 1 gives 0.75, which is longitude 0.75
    // × 360 - 180 = 90° E.
    double x = std::fmod(point.x(), 1.0);
    if (x < 0)
        x += 1.0;
    const double y = std::clamp(point.y(), 0.0, 1.0);
    const double latitude = std::atan(std::sinh(std::numbers::pi * (1.0 - 2.0 * y))) * 180.0 / std::numbers::pi;
    double longitude = x * 360.0 - 180.0;
    return QGeoCoordinate(latitude, longitude);
}
