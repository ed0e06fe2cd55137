// SPDX-License-Identifier: MIT
#include "location/GeocodingProvider.h"

#include "location/NominatimClient.h"

#include <QPointer>

namespace {

QPointer<GeocodingProvider> &replacement()
{
    static QPointer<GeocodingProvider> provider;
    return provider;
}

}

GeocodingProvider &GeocodingProvider::shared()
{
    if (replacement())
        return *replacement();
    return NominatimClient::shared();
}

void GeocodingProvider::setShared(GeocodingProvider *provider)
{
    replacement() = provider;
}
