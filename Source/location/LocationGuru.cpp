// SPDX-License-Identifier: MIT
#include "location/LocationGuru.h"

#include "platform/NotificationCenter.h"

LocationGuru &LocationGuru::shared()
{
    // Built once on first call and held through a static pointer, so it is never destroyed at
    // exit; it asks the source for its best accuracy.
    static LocationGuru *instance = new LocationGuru(LocationSource::create(LocationSource::Accuracy::Best));
    return *instance;
}

LocationGuru::LocationGuru(std::unique_ptr<LocationSource> source, QObject *parent)
    : QObject(parent)
{
    // Without a source m_source stays null, so isTracking() is false and currentCoordinate()
    // answers (0, 0).
    if (!source)
        return;
    const auto authorization = source->authorization();
    // A source already restricted or denied is not kept: it is destroyed with the unique_ptr when
    // the constructor returns, and no updates start.
    if (authorization == LocationSource::Authorization::Restricted
        || authorization == LocationSource::Authorization::Denied)
        return;
    m_source = std::move(source);
    // Connected before startUpdates so a fix, failure or access change reported as updates start
    // reaches this object.
    connect(m_source.get(), &LocationSource::locationsUpdated, this, &LocationGuru::locationsUpdated);
    connect(m_source.get(), &LocationSource::failed, this, &LocationGuru::failed);
    connect(m_source.get(), &LocationSource::authorizationChanged, this, &LocationGuru::authorizationChanged);
    m_source->startUpdates();
}

LocationGuru::~LocationGuru()
{
    dropSource();
}

QGeoCoordinate LocationGuru::currentCoordinate()
{
    // Any kept source not yet Authorized is restarted; restricted or denied sources have been
    // dropped, so this mostly covers the undetermined case.
    if (m_source && m_source->authorization() != LocationSource::Authorization::Authorized)
        m_source->startUpdates();
    // Before the first fix the position is invalid, and (0, 0) stands for no location.
    if (!m_lastLocation.isValid())
        return QGeoCoordinate(0, 0);
    const QGeoCoordinate coordinate = m_lastLocation.coordinate();
    // Rebuilt from latitude and longitude only, dropping any altitude the fix carries.
    return QGeoCoordinate(coordinate.latitude(), coordinate.longitude());
}

void LocationGuru::locationsUpdated(const QList<QGeoPositionInfo> &locations)
{
    if (locations.isEmpty())
        return;
    // Only the newest fix of a batch is kept: of three fixes, the third.
    m_lastLocation = locations.last();
    if (m_notifyWhenLocationUpdates)
        NotificationCenter::defaultCenter().post(LocationGuruNotifications::CurrentLocationUpdated, this);
    const QGeoCoordinate coordinate = m_lastLocation.coordinate();
    Q_EMIT locationUpdated(QGeoCoordinate(coordinate.latitude(), coordinate.longitude()));
}

void LocationGuru::failed(LocationSource::Failure failure)
{
    // Desktop services report a late or unknown fix as an error; only a refusal or a closed source
    // ends tracking.
    if (failure != LocationSource::Failure::Transient)
        dropSource();
}

void LocationGuru::authorizationChanged(LocationSource::Authorization authorization)
{
    switch (authorization) {
    // Undetermined access restarts updates; Authorized needs nothing; Restricted or Denied ends
    // tracking.
    case LocationSource::Authorization::NotDetermined:
        if (m_source)
            m_source->startUpdates();
        break;
    case LocationSource::Authorization::Authorized:
        break;
    default:
        dropSource();
        break;
    }
}

void LocationGuru::dropSource()
{
    if (!m_source)
        return;
    // Moved out first so m_source is already null while the source is stopped; deleteLater,
    // because this can run inside a slot called by that same source's signal.
    auto source = std::move(m_source);
    source->disconnect(this);
    source->stopUpdates();
    source.release()->deleteLater();
}
