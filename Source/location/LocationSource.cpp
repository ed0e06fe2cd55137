// SPDX-License-Identifier: MIT
#include "location/LocationSource.h"

#include "location/PositioningLocationSource.h"

namespace {

LocationSource::Factory &factory()
{
    // A function-local static exists from its first use, whatever order statics are initialised
    // in.
    static LocationSource::Factory instance;
    return instance;
}

}

std::unique_ptr<LocationSource> LocationSource::create(Accuracy accuracy)
{
    // A factory that was set wins over everything, the NMEA variable included.
    if (factory())
        return factory()(accuracy);
    const QString nmea = qEnvironmentVariable("LARKWAY_NMEA_SOURCE");
    // A non-empty variable replays that file through the "nmea" plugin.
    if (!nmea.isEmpty())
        return PositioningLocationSource::create(QStringLiteral("nmea"), { { QStringLiteral("nmea.source"), nmea } },
                                                 accuracy);
    return PositioningLocationSource::createDefault(accuracy);
}

void LocationSource::setFactory(Factory newFactory)
{
    factory() = std::move(newFactory);
}
