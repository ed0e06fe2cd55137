// SPDX-License-Identifier: MIT
#pragma once

#include <QGeoCoordinate>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// A place found by the geocoder. Empty texts are absent fields. The address dictionary holds the
// texts "Street", "City", "State", "Country", "Name" and the list "FormattedAddressLines".
struct Placemark
{
    QGeoCoordinate location;
    QString name;
    QString inlandWater;
    QString ocean;
    QStringList areasOfInterest;
    QString subThoroughfare;
    QString thoroughfare;
    QString locality;
    QString administrativeArea;
    QString country;
    std::optional<QVariantMap> addressDictionary;

    friend bool operator==(const Placemark &, const Placemark &) = default;
};

Q_DECLARE_METATYPE(Placemark)
