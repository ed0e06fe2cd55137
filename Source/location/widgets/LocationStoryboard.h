// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

// The location picker's parts, made fresh by storyboard name and controller identifier, as the
// interface files would make them. The caller owns what it gets.
// "LocationHeaderViewController" / "LocationHeaderViewController": the header over the map.
class LocationStoryboard
{
public:
    static inline const QString LocationHeader = QStringLiteral("LocationHeaderViewController");

    // Null for an unknown name or identifier.
    static QObject *instantiateController(const QString &storyboard, const QString &identifier);
};
