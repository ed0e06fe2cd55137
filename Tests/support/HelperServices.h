// SPDX-License-Identifier: MIT
#pragma once

#include "helper/StatusViewController.h"
#include "location/NominatimClient.h"
#include "support/HttpTestServer.h"
#include "support/PlaceAndWeatherServices.h"

#include <memory>

// The services of the helper's form for a test: a weather service at a fixed point and a geocoder,
// both asking a local HTTP server (the geocoder asks the given provider instead, where there is one),
// and a location service fed by the given source (none: no location). Nothing reaches the network.
struct HelperServices : TestSupport::PlaceAndWeatherServices
{
    explicit HelperServices(std::unique_ptr<LocationSource> source = nullptr, double latitude = 0, double longitude = 0,
        GeocodingProvider *places = nullptr)
    {
        geocodingProvider = std::make_unique<NominatimClient>(server.url(QStringLiteral("/")));
        geocodingProvider->setMinimumInterval(0);
        buildServices({ QStringLiteral("helper-test"), std::move(source), places ? places : geocodingProvider.get(),
            server.url(QStringLiteral("/forecast/")), QGeoCoordinate(latitude, longitude) });
    }
    ~HelperServices() { releaseServices(); } // before the geocoding provider goes
    // The weather service starts at once (startWeather): answers for the server are set before.
    StatusViewController::Services services()
    {
        if (!weather)
            startWeather();
        return { nullptr, location.get(), geocoder.get(), weather.get(), weatherWrapper.get() };
    }

    HttpTestServer server;
    std::unique_ptr<NominatimClient> geocodingProvider;
};
