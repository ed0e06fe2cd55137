// SPDX-License-Identifier: MIT
#pragma once

#include "location/LocationSource.h"

#include <QVariantMap>

class QGeoPositionInfoSource;

// A LocationSource over a Qt Positioning source. Desktop location services ask the user when
// updates first start, so access counts as not determined until a fix arrives or access fails.
class PositioningLocationSource : public LocationSource
{
    Q_OBJECT
public:
    // Null when the plugin gives no source (no location service on this system).
    static std::unique_ptr<PositioningLocationSource> create(const QString &plugin, const QVariantMap &parameters,
                                                             Accuracy accuracy);
    static std::unique_ptr<PositioningLocationSource> createDefault(Accuracy accuracy);

    Authorization authorization() const override { return m_authorization; }
    void startUpdates() override;
    void stopUpdates() override;

private:
    PositioningLocationSource(QGeoPositionInfoSource *source, Accuracy accuracy);
    void setAuthorization(Authorization authorization);

    QGeoPositionInfoSource *m_source;
    Authorization m_authorization = Authorization::NotDetermined;
    bool m_running = false;
};
