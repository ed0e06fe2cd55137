// SPDX-License-Identifier: MIT
#pragma once

#include "location/GeocoderGuru.h"
#include "location/LocationGuru.h"
#include "location/MapTileLoader.h"
#include "location/NominatimClient.h"
#include "location/widgets/LocationViewController.h"
#include "support/EditorFixture.h"
#include "support/HttpTestServer.h"

#include <memory>

namespace TestSupport {

// What the location picker talks to, as a test builds it: a local server for place searches
// ("/search") and map tiles ("/tiles/z/x/y.png", real PNGs made here, kept for an hour), a
// location service fed by the test, and a geocoder that answers when the test says so.
class LocationPickerServices
{
public:
    LocationPickerServices();
    ~LocationPickerServices();

    HttpTestServer server;
    GivenLocationSource *locationSource = nullptr;
    ScriptedGeocodingProvider geocodingProvider;
    std::unique_ptr<LocationGuru> location;
    std::unique_ptr<GeocoderGuru> geocoder;
    std::unique_ptr<NominatimClient> search;
    std::unique_ptr<MapTileLoader> tiles;

    LocationViewController::Services services() const;
    // Search answers: places of jsonv2 with a name, a coordinate and an address.
    static QByteArray searchAnswer(const QList<std::tuple<QString, double, double>> &places);
    // Tiles answer after this many milliseconds.
    void setTileDelay(int msecs);
    // The tile requests the server got so far.
    QStringList tileRequests() const;

private:
    int m_tileDelay = 0;
};

// A 256-pixel PNG tile of the colour.
QByteArray pngTile(const QColor &colour);

// The texts of the picker's rows, as its list shows them.
QStringList rowTexts(const LocationViewController &picker);
}
