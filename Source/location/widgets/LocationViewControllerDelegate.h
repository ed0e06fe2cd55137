// SPDX-License-Identifier: MIT
#pragma once

#include <QGeoCoordinate>

class LocationViewController;

// The location picker's host (the entry editor). Told of every place the user chooses: a row of
// the list or the end of a pin drag; (0, 0) asks to remove the entry's location.
class LocationViewControllerDelegate
{
public:
    virtual ~LocationViewControllerDelegate() = default;

    virtual void locationViewControllerChangedToLocation(LocationViewController *picker,
                                                         const QGeoCoordinate &location) = 0;
};
