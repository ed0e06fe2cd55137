// SPDX-License-Identifier: MIT
#pragma once

#include "location/GeocoderGuru.h"
#include "location/GeocodingProvider.h"
#include "location/LocationGuru.h"
#include "platform/HttpClient.h"
#include "platform/UserDefaults.h"
#include "weather/Nimbrel.h"
#include "weather/VLWeather.h"
#include "weather/WeatherWrapper.h"

#include <QGeoCoordinate>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <optional>

namespace TestSupport {

// The location, place and weather services the program's views talk to, as a test builds them: a
// location service fed by the test's source, a geocoder over the test's geocoding provider, and a
// weather service with settings of its own (in a temporary directory) at a fixed place, asking for
// forecasts at the test's address. The fixture that holds the provider builds the services once the
// provider exists and releases them before the provider goes.
class PlaceAndWeatherServices
{
public:
    std::unique_ptr<LocationGuru> location;
    std::unique_ptr<GeocoderGuru> geocoder;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<HttpClient> http;
    std::unique_ptr<Nimbrel> nimbrel;
    std::unique_ptr<VLWeather> weather;
    std::unique_ptr<WeatherWrapper> weatherWrapper;

    // Makes the weather service, which asks for the forecast at once when it has a place: a test
    // sets its server's answers first.
    void startWeather();

protected:
    struct Setup
    {
        QString settingsName;
        std::unique_ptr<LocationSource> locationSource; // none: no location
        GeocodingProvider *geocodingProvider = nullptr;
        QUrl forecastAddress;
        std::optional<QGeoCoordinate> fixedPlace; // none: no place, so the weather asks for nothing
    };
    PlaceAndWeatherServices() = default;
    ~PlaceAndWeatherServices();
    // Everything but the weather service and its wrapper.
    void buildServices(Setup setup);
    void releaseServices();

private:
    QTemporaryDir m_settingsDirectory;
};

}
