// SPDX-License-Identifier: MIT
#include "location/PositioningLocationSource.h"

#include <QGeoPositionInfoSource>
#include <QGuiApplication>

// The wrapper makes the Qt source its child, so destroying the wrapper also destroys the source.
// Best accuracy allows every positioning method, satellites included; any other accuracy limits
// the source to non-satellite methods.
PositioningLocationSource::PositioningLocationSource(QGeoPositionInfoSource *source, Accuracy accuracy)
    : m_source(source)
{
    m_source->setParent(this);
    m_source->setPreferredPositioningMethods(accuracy == Accuracy::Best
            ? QGeoPositionInfoSource::AllPositioningMethods
            : QGeoPositionInfoSource::NonSatellitePositioningMethods);
    // A valid fix while running is taken as proof that the user granted access, so the first fix
    // moves authorization from NotDetermined to Authorized. Fixes that arrive after stopUpdates,
    // and invalid ones, are dropped.
    connect(m_source, &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo &info) {
        if (!m_running || !info.isValid())
            return;
        setAuthorization(Authorization::Authorized);
        Q_EMIT locationsUpdated({ info });
    });
    // Access and closed errors clear m_running, so the next startUpdates really restarts the
    // service. Unknown-source and timeout errors leave the run going and only report a transient
    // failure.
    connect(m_source, &QGeoPositionInfoSource::errorOccurred, this, [this](QGeoPositionInfoSource::Error error) {
        switch (error) {
        case QGeoPositionInfoSource::NoError:
            return;
        case QGeoPositionInfoSource::AccessError:
            m_running = false;
            setAuthorization(Authorization::Denied);
            Q_EMIT failed(Failure::Denied);
            return;
        case QGeoPositionInfoSource::ClosedError:
            m_running = false;
            Q_EMIT failed(Failure::Closed);
            return;
        case QGeoPositionInfoSource::UnknownSourceError:
        case QGeoPositionInfoSource::UpdateTimeoutError:
            Q_EMIT failed(Failure::Transient);
            return;
        }
    });
}

std::unique_ptr<PositioningLocationSource> PositioningLocationSource::create(const QString &plugin,
                                                                             const QVariantMap &parameters,
                                                                             Accuracy accuracy)
{
    // The source is made without a parent; the constructor reparents it to the wrapper.
    QGeoPositionInfoSource *source = QGeoPositionInfoSource::createSource(plugin, parameters, nullptr);
    if (!source)
        return nullptr;
    return std::unique_ptr<PositioningLocationSource>(new PositioningLocationSource(source, accuracy));
}

std::unique_ptr<PositioningLocationSource> PositioningLocationSource::createDefault(Accuracy accuracy)
{
    // geoclue2 checks the desktop id against the installed .desktop file before it gives fixes.
    QString desktopId = QGuiApplication::desktopFileName();
    // An empty desktop file name falls back to a built-in id, so geoclue2 always gets an id to
    // check.
    if (desktopId.isEmpty())
        desktopId = QStringLiteral("com.vestrel.Larkway");
    const QVariantMap parameters { { QStringLiteral("desktopId"), desktopId } };
    // geoclue2 is tried first. When that plugin gives no source, the system's default plugin is
    // asked with the same parameters, and a null result means no location service at all.
    if (auto source = create(QStringLiteral("geoclue2"), parameters, accuracy))
        return source;
    QGeoPositionInfoSource *source = QGeoPositionInfoSource::createDefaultSource(parameters, nullptr);
    if (!source)
        return nullptr;
    return std::unique_ptr<PositioningLocationSource>(new PositioningLocationSource(source, accuracy));
}

void PositioningLocationSource::startUpdates()
{
    // Callers ask again whenever they want a fix; the service is started once and kept.
    if (m_running)
        return;
    // The flag is set before the service starts, so a fix or error delivered during startUpdates
    // already counts as part of this run.
    m_running = true;
    m_source->startUpdates();
}

void PositioningLocationSource::stopUpdates()
{
    // Clearing the flag makes the positionUpdated handler drop any fix still delivered after the
    // stop.
    m_running = false;
    m_source->stopUpdates();
}

void PositioningLocationSource::setAuthorization(Authorization authorization)
{
    // Only a real change emits authorizationChanged, so repeated fixes while Authorized emit
    // nothing.
    if (m_authorization == authorization)
        return;
    m_authorization = authorization;
    Q_EMIT authorizationChanged(authorization);
}
