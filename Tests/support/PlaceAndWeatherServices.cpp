// SPDX-License-Identifier: MIT
#include "support/PlaceAndWeatherServices.h"

namespace TestSupport {

PlaceAndWeatherServices::~PlaceAndWeatherServices()
{
    releaseServices();
}

// The location service takes ownership of the setup's source. The fixed-location setting is always
// on, while the coordinates are written only when a fixedPlace is given. Nimbrel holds defaults
// and http by reference, so they must outlive it.
void PlaceAndWeatherServices::buildServices(Setup setup)
{
    location = std::make_unique<LocationGuru>(std::move(setup.locationSource));
    geocoder = std::make_unique<GeocoderGuru>(setup.geocodingProvider);
    defaults = std::make_unique<UserDefaults>(m_settingsDirectory.path(), setup.settingsName);
    defaults->setValue(VLWeatherDefaultsKeys::FixedLocation, true);
    if (setup.fixedPlace) {
        defaults->setValue(VLWeatherDefaultsKeys::LocationLatitude, setup.fixedPlace->latitude());
        defaults->setValue(VLWeatherDefaultsKeys::LocationLongitude, setup.fixedPlace->longitude());
    }
    http = std::make_unique<HttpClient>(setup.forecastAddress);
    nimbrel = std::make_unique<Nimbrel>(*defaults, *http);
}

// Needs buildServices first: it dereferences defaults and nimbrel.
void PlaceAndWeatherServices::startWeather()
{
    weather = std::make_unique<VLWeather>(*defaults, *nimbrel, geocoder.get());
    weatherWrapper = std::make_unique<WeatherWrapper>(weather.get());
}

// Resetting an empty pointer does nothing, so calling this before the destructor calls it again
// does no harm.
void PlaceAndWeatherServices::releaseServices()
{
    // The users first, then what they use.
    weatherWrapper.reset();
    weather.reset();
    nimbrel.reset();
    http.reset();
    defaults.reset();
    geocoder.reset();
    location.reset();
}

}
