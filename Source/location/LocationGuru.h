// SPDX-License-Identifier: MIT
#pragma once

#include "location/LocationSource.h"

#include <QGeoCoordinate>
#include <QGeoPositionInfo>
#include <QObject>

#include <memory>

struct LocationGuruNotifications
{
    static inline const QString CurrentLocationUpdated = QStringLiteral("CurrentLocationUpdated");
};

// The program's current location: keeps a location source running from first use and remembers
// the newest fix. (0, 0) stands for no location.
class LocationGuru : public QObject
{
    Q_OBJECT
public:
    // The program's instance; the first call starts location updates where allowed.
    static LocationGuru &shared();

    // Takes the source (null: location services are not available).
    explicit LocationGuru(std::unique_ptr<LocationSource> source, QObject *parent = nullptr);
    ~LocationGuru() override;

    // When true every update posts "CurrentLocationUpdated" (object this, no userInfo).
    bool notifyWhenLocationUpdates() const { return m_notifyWhenLocationUpdates; }
    void setNotifyWhenLocationUpdates(bool notify) { m_notifyWhenLocationUpdates = notify; }

    // The newest fix's coordinate, or (0, 0). While access is still undetermined it also restarts
    // updates, so the system may ask the user again.
    QGeoCoordinate currentCoordinate();

    bool isTracking() const { return m_source != nullptr; }

Q_SIGNALS:
    // Every new fix, whatever notifyWhenLocationUpdates says; for views that follow the location.
    void locationUpdated(const QGeoCoordinate &coordinate);

private:
    void locationsUpdated(const QList<QGeoPositionInfo> &locations);
    void failed(LocationSource::Failure failure);
    void authorizationChanged(LocationSource::Authorization authorization);
    void dropSource();

    std::unique_ptr<LocationSource> m_source;
    QGeoPositionInfo m_lastLocation;
    bool m_notifyWhenLocationUpdates = false;
};
