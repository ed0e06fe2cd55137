// SPDX-License-Identifier: MIT
#pragma once

#include "location/Placemark.h"

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

// Reverse geocoding by some service. The completion runs later on the main thread, never from
// inside reverseGeocode(): with an error text, or with the placemarks found (possibly none).
class GeocodingProvider : public QObject
{
    Q_OBJECT
public:
    using Completion = std::function<void(const QList<Placemark> &placemarks, const std::optional<QString> &error)>;

    using QObject::QObject;

    virtual void reverseGeocode(const QGeoCoordinate &location, Completion completion) = 0;
    // The least time between two requests that the service allows, in ms of the monotonic clock.
    virtual qint64 minimumInterval() const { return 0; }

    // The program's provider: the Nominatim client.
    static GeocodingProvider &shared();
};
