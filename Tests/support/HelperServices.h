// SPDX-License-Identifier: MIT
#pragma once

#include "helper/StatusViewController.h"
#include "location/GeocoderGuru.h"
#include "location/LocationGuru.h"
#include "location/NominatimClient.h"
#include "platform/UserDefaults.h"
#include "support/HttpTestServer.h"
#include "weather/Nimbrel.h"
#include "weather/VLWeather.h"
#include "weather/WeatherWrapper.h"

#include <QTemporaryDir>

#include <memory>

// The services of the helper's form for a test: a weather service at a fixed point and a geocoder,
// both asking a local HTTP server, and a location service fed by the given source (none: no
// location). Nothing reaches the network.
struct HelperServices
{
    explicit HelperServices(std::unique_ptr<LocationSource> source = nullptr, double latitude = 0,
                            double longitude = 0)
    {
        defaults = std::make_unique<UserDefaults>(dir.path(), QStringLiteral("helper-test"));
        defaults->setValue(VLWeatherDefaultsKeys::FixedLocation, true);
        defaults->setValue(VLWeatherDefaultsKeys::LocationLatitude, latitude);
        defaults->setValue(VLWeatherDefaultsKeys::LocationLongitude, longitude);
        http = std::make_unique<HttpClient>(server.url(QStringLiteral("/forecast/")));
        nimbrel = std::make_unique<Nimbrel>(*defaults, *http);
        geocodingProvider = std::make_unique<NominatimClient>(server.url(QStringLiteral("/")));
        geocodingProvider->setMinimumInterval(0);
        geocoder = std::make_unique<GeocoderGuru>(geocodingProvider.get());
        location = std::make_unique<LocationGuru>(std::move(source));
    }
    // The weather service starts at once: answers for the server are set before.
    void startWeather()
    {
        weather = std::make_unique<VLWeather>(*defaults, *nimbrel, geocodingProvider.get());
        wrapper = std::make_unique<WeatherWrapper>(weather.get());
    }
    StatusViewController::Services services()
    {
        if (!weather)
            startWeather();
        return { nullptr, location.get(), geocoder.get(), weather.get(), wrapper.get() };
    }

    QTemporaryDir dir;
    HttpTestServer server;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<HttpClient> http;
    std::unique_ptr<Nimbrel> nimbrel;
    std::unique_ptr<NominatimClient> geocodingProvider;
    std::unique_ptr<GeocoderGuru> geocoder;
    std::unique_ptr<LocationGuru> location;
    std::unique_ptr<VLWeather> weather;
    std::unique_ptr<WeatherWrapper> wrapper;
};
