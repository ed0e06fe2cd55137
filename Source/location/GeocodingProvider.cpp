// SPDX-License-Identifier: MIT
#include "location/GeocodingProvider.h"

#include "location/NominatimClient.h"

// The program's provider is whatever NominatimClient::shared() returns.
GeocodingProvider &GeocodingProvider::shared()
{
    return NominatimClient::shared();
}
