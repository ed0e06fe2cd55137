// SPDX-License-Identifier: MIT
#pragma once

#include <QGeoPositionInfo>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>

// Where location fixes come from: Qt Positioning on the desktop, a replayed NMEA file in tests and
// end-to-end runs, or a scripted source that can also report failures and access changes.
class LocationSource : public QObject
{
    Q_OBJECT
public:
    // Values as the location services report them.
    enum class Authorization
    {
        NotDetermined = 0,
        Restricted = 1,
        Denied = 2,
        Authorized = 3,
    };
    Q_ENUM(Authorization)

    enum class Failure
    {
        Transient, // no fix for the moment (late, unknown): updates go on
        Denied, // the user or the system refused access
        Closed, // the source went away
    };
    Q_ENUM(Failure)

    enum class Accuracy
    {
        Best,
        Kilometre,
    };

    using Factory = std::function<std::unique_ptr<LocationSource>(Accuracy)>;

    using QObject::QObject;

    virtual Authorization authorization() const = 0;
    virtual void startUpdates() = 0;
    virtual void stopUpdates() = 0;

    // The program's source, or null when location services are not available. The default
    // factory uses Qt Positioning (geoclue2 on desktops); with LARKWAY_NMEA_SOURCE set in the
    // environment it replays that NMEA file instead.
    static std::unique_ptr<LocationSource> create(Accuracy accuracy);
    // Replaces the factory (an empty function restores the default).
    static void setFactory(Factory factory);

Q_SIGNALS:
    void locationsUpdated(const QList<QGeoPositionInfo> &locations);
    void failed(LocationSource::Failure failure);
    void authorizationChanged(LocationSource::Authorization authorization);
};
