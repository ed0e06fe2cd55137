// SPDX-License-Identifier: MIT
#include "support/LocationPickerServices.h"

#include "location/widgets/LocationCollectionView.h"
#include "location/widgets/LocationCollectionViewItem.h"
#include "location/widgets/LocationTextField.h"
#include "location/widgets/LocationView.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace TestSupport {

// Renders a 256 by 256 opaque image filled with the colour and encodes it as PNG into a byte array
// through an in-memory buffer, so the loader gets real PNG bytes to decode.
QByteArray pngTile(const QColor &colour)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// Reads the rows by index, from 0 up to the collection view's item count, so the list's order
// matches the rows' order on screen; an empty picker gives an empty list.
QStringList rowTexts(const LocationViewController &picker)
{
    QStringList texts;
    for (int i = 0; i < picker.collectionView()->numberOfItems(); ++i)
        texts << picker.collectionView()->item(i)->view()->descriptionTextField()->stringValue();
    return texts;
}

LocationPickerServices::LocationPickerServices()
{
    // The raw pointer is taken before ownership moves into LocationGuru, so the test can feed
    // fixes through locationSource for as long as location lives.
    auto source = std::make_unique<GivenLocationSource>();
    locationSource = source.get();
    location = std::make_unique<LocationGuru>(std::move(source));
    geocoder = std::make_unique<GeocoderGuru>(&geocodingProvider);
    search = std::make_unique<NominatimClient>(server.url("/"));
    search->setMinimumInterval(0);
    tiles = std::make_unique<MapTileLoader>(server.url("/tiles/").toString() + QStringLiteral("{z}/{x}/{y}.png"));
    // Default for searches: an empty JSON array, so a search the test has not answered finds no
    // places.
    server.setAnswer("/search", { 200, "[]" });
    // Tiles alternate between two shades, so that a picture shows where each one lies.
    const QByteArray light = pngTile(QColor(0xcf, 0xe8, 0xc8));
    const QByteArray dark = pngTile(QColor(0xb8, 0xd8, 0xae));
    // Answers only paths of the form /tiles/z/x/y.png and gives none for any other. The shade
    // follows the parity of x + y: tile 3/2/5 sums to 7 and is dark, tile 3/2/4 sums to 6 and is
    // light, so side-by-side tiles always differ.
    server.setHandler([this, light, dark](const HttpTestServer::Request &request)
                          -> std::optional<HttpTestServer::Answer> {
        static const QRegularExpression tilePath(QStringLiteral("^/tiles/(\\d+)/(\\d+)/(\\d+)\\.png$"));
        const auto match = tilePath.match(request.path);
        if (!match.hasMatch())
            return std::nullopt;
        const bool odd = (match.captured(2).toInt() + match.captured(3).toInt()) % 2;
        // m_tileDelay is read through this at each request, so a setTileDelay call after
        // construction applies to the tiles asked for after it.
        return HttpTestServer::Answer { 200, odd ? dark : light, "image/png", { { "Cache-Control", "max-age=3600" } },
                                        m_tileDelay };
    });
}

// The clients are released here, before the server and the geocoding provider they were built
// over, which as members are destroyed only after this body.
LocationPickerServices::~LocationPickerServices()
{
    tiles.reset();
    search.reset();
    geocoder.reset();
    location.reset();
}

LocationViewController::Services LocationPickerServices::services() const
{
    return { location.get(), geocoder.get(), search.get(), tiles.get() };
}

// Each tuple becomes one object whose coordinates are strings with seven decimals (57.4125 gives
// "57.4125000"). Category, type and address are the same for every place. The array is written as
// compact JSON.
QByteArray LocationPickerServices::searchAnswer(const QList<std::tuple<QString, double, double>> &places)
{
    QJsonArray answer;
    for (const auto &[name, latitude, longitude] : places) {
        answer.append(QJsonObject {
            { "lat", QString::number(latitude, 'f', 7) },
            { "lon", QString::number(longitude, 'f', 7) },
            { "name", name },
            { "category", "amenity" },
            { "type", "cafe" },
            { "address", QJsonObject { { "road", "Harbour Street" }, { "city", "Portree" }, { "country", "Scotland" } } },
        });
    }
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

void LocationPickerServices::setTileDelay(int msecs)
{
    m_tileDelay = msecs;
}

// Keeps only the paths under /tiles/, in the order server.requests() lists them.
QStringList LocationPickerServices::tileRequests() const
{
    QStringList paths;
    for (const auto &request : server.requests()) {
        if (request.path.startsWith(QLatin1String("/tiles/")))
            paths << request.path;
    }
    return paths;
}

}
