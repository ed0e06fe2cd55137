// SPDX-License-Identifier: MIT
#include "weather/VLWeather.h"

#include "location/GeocoderGuru.h"
#include "platform/Clock.h"
#include "platform/LocalizedStrings.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "weather/Nimbrel.h"

#include <QDesktopServices>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <QtDebug>

#include <cmath>

namespace {

constexpr qint64 secondsPerDay = 86400;
const QString defaultForecastPage = QStringLiteral("https://nimbrel.net/");

// Function-local statics: each opener is shared by every VLWeather and set through its setter.
// While unset, the matching open method does nothing.
VLWeather::PopoverOpener &popoverOpener()
{
    static VLWeather::PopoverOpener opener;
    return opener;
}

VLWeather::SheetOpener &sheetOpener()
{
    static VLWeather::SheetOpener opener;
    return opener;
}

// Local midnight of the date's local day; for example, 23:30 local on the 4th gives 00:00 local on
// the 4th.
QDateTime startOfDay(const QDateTime &date)
{
    return date.toLocalTime().date().startOfDay(Qt::LocalTime);
}

QDateTime dateOfSeconds(double seconds)
{
    // Service times are seconds since the epoch. Rounding to whole milliseconds keeps fractions,
    // so 1.2345 s becomes 1235 ms, in UTC.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000)), Qt::UTC);
}

QString firstCharacter(const std::optional<QString> &text)
{
    // Empty when the unit text is absent or empty, so the number is then shown with no unit.
    return text && !text->isEmpty() ? text->left(1) : QString();
}

}

VLWeather &VLWeather::sharedWeather()
{
    // Created on first use with the standard defaults and the shared service manager, and never
    // deleted.
    static VLWeather *weather = new VLWeather(UserDefaults::standard(), Nimbrel::sharedManager());
    return *weather;
}

VLWeather::VLWeather(UserDefaults &defaults, Nimbrel &nimbrel, GeocoderGuru *geocoder, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_nimbrel(nimbrel)
    , m_geocoder(geocoder)
    , m_refreshTimer(new ClockTimer(this))
{
    // A stored point of 0,0 is treated by getForecast as no location.
    m_latitude = m_defaults.doubleValue(VLWeatherDefaultsKeys::LocationLatitude);
    m_longitude = m_defaults.doubleValue(VLWeatherDefaultsKeys::LocationLongitude);
    m_locationName = m_defaults.stringValue(VLWeatherDefaultsKeys::LocationName);

    // A fixed location is forecast at once. Otherwise a location fix comes first, and
    // locationsUpdated or locationFailed starts the forecast.
    if (m_defaults.boolValue(VLWeatherDefaultsKeys::FixedLocation))
        getForecast();
    else
        getCurrentLocation();

    // Connected before resetRefreshTimer starts the timer, so the first timeout is handled.
    connect(m_refreshTimer, &ClockTimer::timeout, this, [this] {
        // The first firing waits for the next local day; then once a day.
        if (m_refreshTimer->interval() != secondsPerDay * 1000)
            m_refreshTimer->start(secondsPerDay * 1000);
        refreshWeather();
    });
    resetRefreshTimer();

    NotificationCenter &center = NotificationCenter::defaultCenter();
    // All four observers are removed together in the destructor.
    center.addObserver(this, VLWeatherNotifications::OpenWeatherPopover,
                       [this](const Notification &notification) { openWeatherPopover(notification); });
    center.addObserver(this, SystemEventNotifications::TimeZoneDidChange,
                       [this](const Notification &) { dateOrTimeZoneDidChange(); });
    center.addObserver(this, SystemEventNotifications::ClockDidChange,
                       [this](const Notification &) { dateOrTimeZoneDidChange(); });
    center.addObserver(this, SystemEventNotifications::DidWake, [this](const Notification &) { computerDidWake(); });
}

VLWeather::~VLWeather()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    if (m_locationManager)
        m_locationManager->stopUpdates();
}

void VLWeather::setPopoverOpener(PopoverOpener opener)
{
    popoverOpener() = std::move(opener);
}

void VLWeather::setSheetOpener(SheetOpener opener)
{
    sheetOpener() = std::move(opener);
}

GeocoderGuru &VLWeather::geocoder() const
{
    // Falls back to the shared geocoder when none was passed in.
    return m_geocoder ? *m_geocoder : GeocoderGuru::shared();
}

QDateTime VLWeather::startOfToday()
{
    return startOfDay(Clock::shared().now());
}

void VLWeather::loadUnitsTable()
{
    // The units table is a property list in the resources. A missing or unparsable file, or one
    // whose top level is not a dictionary, leaves m_unitsDict unset. getForecast then tries again
    // on its next call, and until then no unit texts are found.
    QFile file(QStringLiteral(":/weather/NimbrelUnits.plist"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const auto table = PropertyList::parse(file.readAll());
    if (table && table->typeId() == QMetaType::QVariantMap)
        m_unitsDict = table->toMap();
}

void VLWeather::getForecast()
{
    if (!m_unitsDict)
        loadUnitsTable();
    // 0,0 means no location has been stored or found yet, so nothing is requested.
    if (m_latitude == 0 && m_longitude == 0)
        return;
    // The callbacks may run after this object is gone; the QPointer turns them into no-ops then.
    QPointer<VLWeather> self(this);
    m_nimbrel.getForecast(
        m_latitude, m_longitude, std::nullopt, std::nullopt, std::nullopt,
        [self](const QJsonValue &answer) {
            if (!self)
                return;
            // Main moves every time onto the location's wall clock, and updateWeatherRange and the
            // day lookups work on those shifted times.
            self->m_main = Main::modelObjectWithDictionary(answer);
            self->updateWeatherRange();
            // Posted on both success and failure, so listeners redraw either way; after a failure
            // they still see the earlier data.
            NotificationCenter::defaultCenter().post(VLWeatherNotifications::RefreshWeather, self);
        },
        [self](const HttpError &error) {
            if (!self)
                return;
            qWarning().noquote() << QStringLiteral("Error while retrieving forecast: %1")
                                        .arg(self->m_nimbrel.messageForError(error));
            NotificationCenter::defaultCenter().post(VLWeatherNotifications::RefreshWeather, self);
        });
}

void VLWeather::getCurrentLocation()
{
    if (!m_locationManager) {
        // Created once, on first need. If no source can be made, the check times are still
        // recorded, but no fix ever arrives.
        m_locationManager = LocationSource::create(LocationSource::Accuracy::Kilometre);
        if (m_locationManager) {
            connect(m_locationManager.get(), &LocationSource::locationsUpdated, this, &VLWeather::locationsUpdated);
            connect(m_locationManager.get(), &LocationSource::failed, this, &VLWeather::locationFailed);
        }
    }
    // The wall-clock time is kept for the record. weatherDictForDate compares the monotonic stamp
    // with locationRecheckSeconds, so a clock change cannot delay or force a recheck.
    m_locationCheckTime = Clock::shared().nowMSecs() / 1000.0;
    m_locationCheckedAt = Clock::shared().monotonicMSecs();
    if (m_locationManager)
        m_locationManager->startUpdates();
}

void VLWeather::locationsUpdated(const QList<QGeoPositionInfo> &locations)
{
    if (locations.isEmpty())
        return;
    // The last position in the list is the one used.
    const QGeoCoordinate location = locations.last().coordinate();
    // A move of up to relocationDistance metres keeps the stored point, so the request and its
    // cache key stay the same. The place name below is still looked up for the new fix.
    if (QGeoCoordinate(m_latitude, m_longitude).distanceTo(location) > relocationDistance) {
        m_latitude = location.latitude();
        m_longitude = location.longitude();
        saveLocationToPreferences();
    }
    geocoder().lookUpPlacemark(
        location, this, [this](const std::optional<Placemark> &placemark, const std::optional<QString> &error) {
            // Cleared first, so a failed or empty lookup falls back to the coordinate text instead
            // of keeping an old name.
            m_locationName.clear();
            if (error)
                qWarning().noquote() << QStringLiteral("Geocoder failed with error: %1").arg(*error);
            else if (placemark)
                m_locationName = addressStringForPlacemark(*placemark);
            if (m_locationName.isEmpty()) {
                QString name
                    = localizedString(QStringLiteral("Localizable"), QStringLiteral("Latitude: %.0f\rLongitude: %.0f"));
                // Each "%.0f" in the localized text is replaced in turn, latitude first. For
                // example, 37.77 and -122.42 give "Latitude: 38\rLongitude: -122" with the
                // untranslated text.
                for (const double degrees : { m_latitude, m_longitude }) {
                    const qsizetype at = name.indexOf(QStringLiteral("%.0f"));
                    if (at >= 0)
                        name.replace(at, 4, QString::asprintf("%.0f", degrees));
                }
                m_locationName = name;
            }
            // Saved again, because the geocoder answers after the coordinates were saved above.
            saveLocationToPreferences();
        });
    // One fix per request.
    m_locationManager->stopUpdates();
    // The forecast starts without waiting for the place name.
    getForecast();
}

void VLWeather::locationFailed(LocationSource::Failure failure)
{
    // Only a denial ends updates; after any other failure they keep running.
    if (failure == LocationSource::Failure::Denied) {
        m_locationManager->stopUpdates();
        return;
    }
    // Updates go on; meanwhile the stored point's forecast is shown.
    getForecast();
}

void VLWeather::setLocation(double latitude, double longitude, const std::optional<QString> &name)
{
    m_latitude = latitude;
    m_longitude = longitude;
    // No name is stored as the empty text, not removed.
    m_locationName = name && !name->isNull() ? *name : QString::fromLatin1("");
    saveLocationToPreferences();
    getForecast();
}

void VLWeather::saveLocationToPreferences()
{
    m_defaults.setValue(VLWeatherDefaultsKeys::LocationLatitude, m_latitude);
    m_defaults.setValue(VLWeatherDefaultsKeys::LocationLongitude, m_longitude);
    // A null name removes the stored key. setLocation always stores text, even when it is empty.
    if (m_locationName.isNull())
        m_defaults.remove(VLWeatherDefaultsKeys::LocationName);
    else
        m_defaults.setValue(VLWeatherDefaultsKeys::LocationName, m_locationName);
    NotificationCenter::defaultCenter().post(VLWeatherNotifications::NewWeatherLocation);
}

void VLWeather::resetRefreshTimer()
{
    m_refreshTimer->stop();
    // Adding a day to the start of today and taking the start of that day gives the next local
    // midnight; at 15:00, for example, the first firing is nine hours away.
    const QDateTime firstFiring = startOfDay(startOfToday().addSecs(secondsPerDay));
    m_refreshTimer->setSingleShot(false);
    // A target already past is clamped to 0, which fires at once. Non-single-shot keeps the timer
    // running after the first firing, when the timeout handler switches to the daily interval.
    m_refreshTimer->start(std::max<qint64>(0, Clock::shared().now().msecsTo(firstFiring)));
}

void VLWeather::refreshWeather()
{
    NotificationCenter::defaultCenter().post(VLWeatherNotifications::RefreshWeather, this);
}

void VLWeather::computerDidWake()
{
    // Sleep, or a clock or zone change, moves the next local midnight, so the timer is aimed again
    // before the refresh.
    resetRefreshTimer();
    refreshWeather();
}

void VLWeather::dateOrTimeZoneDidChange()
{
    resetRefreshTimer();
    refreshWeather();
}

void VLWeather::openWeatherPopover(const Notification &notification)
{
    if (popoverOpener())
        popoverOpener()(*this, notification.userInfo);
}

void VLWeather::openLocationInPreferencePaneWindow(QObject *window)
{
    if (sheetOpener())
        sheetOpener()(*this, window);
}

QUrl VLWeather::onlineForecastUrl() const
{
    QString page = m_defaults.stringValue(VLWeatherDefaultsKeys::ForecastPageURL);
    // An empty setting uses the default page.
    QUrl url(page.isEmpty() ? defaultForecastPage : page);
    // The browser gets a secure address whatever the setting says.
    if (url.scheme() != QLatin1String("https"))
        url = QUrl(defaultForecastPage);
    // The fragment carries the point at six decimals, for example "#/f/37.774900,-122.419400".
    url.setFragment(QString::asprintf("/f/%f,%f", m_latitude, m_longitude));
    return url;
}

void VLWeather::showOnlineForecast()
{
    QDesktopServices::openUrl(onlineForecastUrl());
}

void VLWeather::updateWeatherRange()
{
    // Cleared first, so with no forecast, or a forecast without days, there is no range.
    m_weatherRange.reset();
    if (!m_main || m_main->daily.days.isEmpty())
        return;
    // Runs from the local day of the first listed day to that of the last, both included, taken in
    // answer order.
    m_weatherRange = VLPeriod::periodWithStartDate(startOfDay(dateOfSeconds(m_main->daily.days.first().time)),
                                                   startOfDay(dateOfSeconds(m_main->daily.days.last().time)));
}

bool VLWeather::hasWeatherDataForStartDate(const QDateTime &startDate, const QDateTime &endDate) const
{
    // Both ends of the request move to local midnight, so any overlap in whole days counts.
    return m_weatherRange && m_weatherRange->intersectsPeriod(VLPeriod(startOfDay(startDate), startOfDay(endDate)));
}

std::optional<QVariantMap> VLWeather::weatherDictForDate(const QDateTime &date, bool darkVariation)
{
    // Reading the weather also keeps a moving location current. When the location is not fixed and
    // no check has run, or the last check is older than locationRecheckSeconds, a new fix is
    // requested. The forecast that fix brings arrives later, not in this answer.
    if (!m_defaults.boolValue(VLWeatherDefaultsKeys::FixedLocation)
        && (!m_locationCheckedAt
            || Clock::shared().monotonicMSecs() - *m_locationCheckedAt > qint64(locationRecheckSeconds * 1000)))
        getCurrentLocation();

    if (!m_main)
        return std::nullopt;
    const Day *day = m_main->daily.dayForDate(date);
    // Falls back to the next day, so a date that dayForDate does not match still gets the
    // following day's weather.
    if (!day)
        day = m_main->daily.dayForDate(date.addSecs(secondsPerDay));
    // A day without a summary gives no entry at all.
    if (!day || !day->summary)
        return std::nullopt;

    const QString units = m_main->unitsType.value_or(QString());
    QString minimum;
    QString maximum;
    QString precipitation;
    // A temperature counts when the answer gave it, 0 included; a 0 % chance of rain adds nothing.
    if (day->hasTemperatureMin)
        minimum = QString::asprintf("%.0f", day->temperatureMin)
            + firstCharacter(unitStringForDataType(QStringLiteral("temperatureMin"), units));
    if (day->hasTemperatureMax)
        maximum = QString::asprintf("%.0f", day->temperatureMax)
            + firstCharacter(unitStringForDataType(QStringLiteral("temperatureMax"), units));
    if (day->precipProbability != 0)
        precipitation = QString::asprintf("%.0f%%", day->precipProbability * 100);
    QString data;
    // Example: a maximum of 21.4, a minimum of 12.6 and a chance of 0.3 give "21u/13u (30%)",
    // where u is each unit text's first character. Without both temperatures, data stays empty.
    if (day->hasTemperatureMax && day->hasTemperatureMin)
        data = precipitation.isEmpty() ? QStringLiteral("%1/%2").arg(maximum, minimum)
                                       : QStringLiteral("%1/%2 (%3)").arg(maximum, minimum, precipitation);

    return QVariantMap {
        { VLWeatherSummaryKeys::summary, *day->summary },
        { VLWeatherSummaryKeys::icon, iconForName(day->icon, darkVariation) },
        { VLWeatherSummaryKeys::iconName, iconName(day->icon) },
        { VLWeatherSummaryKeys::data, data },
        { VLWeatherSummaryKeys::date, date },
    };
}

std::optional<QVariantMap> VLWeather::weatherDict()
{
    // Today's entry uses the dark icon variation; the one-argument overload below uses the light
    // one.
    return weatherDictForDate(startOfToday(), true);
}

std::optional<QVariantMap> VLWeather::weatherDictForDate(const QDateTime &date)
{
    return weatherDictForDate(date, false);
}

QString VLWeather::iconName(const std::optional<QString> &serviceName)
{
    // No name falls back to partly-cloudy-day, the same icon iconForName uses when a resource is
    // missing.
    if (!serviceName)
        return QStringLiteral("partly-cloudy-day");
    const QString &name = *serviceName;
    // Night and severe-weather names map onto the smaller icon set; any other name passes through
    // unchanged as the resource name.
    if (name == QLatin1String("partly-cloudy-night") || name == QLatin1String("clear-night"))
        return QStringLiteral("clear-day");
    if (name == QLatin1String("hail"))
        return QStringLiteral("snow");
    if (name == QLatin1String("thunderstorm"))
        return QStringLiteral("rain");
    if (name == QLatin1String("tornado") || name == QLatin1String("typhoon") || name == QLatin1String("hurricane"))
        return QStringLiteral("wind");
    return name;
}

QString VLWeather::iconResourceName(const std::optional<QString> &serviceName, bool darkVariation, bool colorTypeWhite)
{
    QString name = iconName(serviceName);
    bool white = colorTypeWhite;
    // Example: dark "rain" with the white type gives "rain 2-white", and dark "fog" gives
    // "fog-white" whatever the type. Dark "snow" gives plain "snow", which drops the white
    // setting.
    if (darkVariation) {
        if (name == QLatin1String("partly-cloudy-day") || name == QLatin1String("rain")
            || name == QLatin1String("sleet"))
            name += QStringLiteral(" 2");
        else
            white = name == QLatin1String("cloudy") || name == QLatin1String("fog");
    }
    return white ? name + QStringLiteral("-white") : name;
}

QImage VLWeather::iconForName(const std::optional<QString> &serviceName, bool darkVariation, const QSize &size) const
{
    // An icon color type of 1 selects white icons; any other value keeps the coloured set.
    const bool colorTypeWhite = m_defaults.integerValue(VLWeatherDefaultsKeys::IconColorType) == 1;
    const QString name = iconResourceName(serviceName, darkVariation, colorTypeWhite);
    QSvgRenderer renderer(QStringLiteral(":/weather/icons/%1.svg").arg(name));
    if (!renderer.isValid())
        renderer.load(QStringLiteral(":/weather/icons/partly-cloudy-day.svg"));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The SVG is scaled to fill the whole requested size.
        renderer.render(&painter);
    }
    // Only light, white-type icons are tinted, and only with a colour that colorFromText can read.
    if (!darkVariation && colorTypeWhite) {
        const QColor tint = colorFromText(m_defaults.stringValue(VLWeatherDefaultsKeys::IconColor));
        if (tint.isValid())
            return tintImage(image, tint);
    }
    return image;
}

QImage VLWeather::tintImage(const QImage &image, const QColor &color)
{
    QImage tinted(image.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    QPainter painter(&tinted);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Drawing the icon at the colour's alpha sets the final opacity. SourceAtop then paints the
    // opaque colour only over pixels the icon covers, which keeps its shape and soft edges.
    painter.setOpacity(color.alphaF());
    painter.drawImage(0, 0, image);
    painter.setOpacity(1.0);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    QColor opaque = color;
    opaque.setAlphaF(1.0);
    painter.fillRect(tinted.rect(), opaque);
    painter.end();
    return tinted;
}

QColor VLWeather::colorFromText(const QString &text)
{
    // Accepts "#RRGGBB" or "#RRGGBBAA", ignoring spaces around it; anything else gives an invalid
    // colour.
    static const QRegularExpression pattern(QStringLiteral("^#([0-9A-Fa-f]{6})([0-9A-Fa-f]{2})?$"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return {};
    const uint rgb = match.captured(1).toUInt(nullptr, 16);
    const int alpha = match.captured(2).isEmpty() ? 255 : match.captured(2).toInt(nullptr, 16);
    // Example: "#FF8000" gives red 255, green 128, blue 0 and alpha 255; "#FF800080" gives the
    // same colour with alpha 128.
    return QColor(int((rgb >> 16) & 0xff), int((rgb >> 8) & 0xff), int(rgb & 0xff), alpha);
}

std::optional<QString> VLWeather::unitStringForDataType(const QString &dataType, const QString &unitsType) const
{
    if (!m_unitsDict)
        return std::nullopt;
    const QVariantMap units = m_unitsDict->value(dataType).toMap();
    // The answer's units system is tried first, then "si". An empty or non-text entry counts as
    // missing.
    for (const QString &system : { unitsType, QStringLiteral("si") }) {
        const QVariant text = units.value(system);
        if (text.typeId() == QMetaType::QString && !text.toString().isEmpty())
            return text.toString();
    }
    return std::nullopt;
}

std::optional<QString> VLWeather::weatherDataXMLString() const
{
    if (!m_main)
        return std::nullopt;
    const QDateTime today = startOfToday();
    // Picks the day as weatherDictForDate does, but a day without a summary still gives a
    // snapshot.
    const Day *day = m_main->daily.dayForDate(today);
    if (!day)
        day = m_main->daily.dayForDate(today.addSecs(secondsPerDay));
    if (!day)
        return std::nullopt;
    QVariantMap snapshot;
    // Every numeric field goes in as stored; the three texts go in only when present.
    for (const auto &[key, field] : Day::numberFields())
        snapshot.insert(key, day->*field);
    if (day->icon)
        snapshot.insert(QStringLiteral("icon"), *day->icon);
    if (day->precipType)
        snapshot.insert(QStringLiteral("precipType"), *day->precipType);
    if (day->summary)
        snapshot.insert(QStringLiteral("summary"), *day->summary);
    const auto xml = PropertyList::serialize(snapshot, PropertyList::Format::Xml);
    if (!xml)
        return std::nullopt;
    return QString::fromUtf8(*xml);
}

std::optional<QVariantList> VLWeather::hoursForDate(const QDateTime &date) const
{
    if (!m_main)
        return std::nullopt;
    QVariantList hours;
    bool started = false;
    for (const Hour &hour : m_main->hourly.hours) {
        const QDateTime time = dateOfSeconds(hour.time);
        // Only hours whose local day starts exactly at date count, so date must be a local
        // midnight.
        if (startOfDay(time) != date)
            continue;
        if (!started) {
            // Hours missing before the first one are padded; for example, a first hour at 05:00
            // puts five Unavailable entries in front.
            const qint64 missing = date.secsTo(time) / 3600;
            for (qint64 i = 0; i < missing; ++i)
                hours.append(Unavailable);
            started = true;
        }
        hours.append(QVariant::fromValue(hour));
    }
    // One hour or none gives no list.
    if (hours.size() <= 1)
        return std::nullopt;
    // Padded at the end up to 24 entries; a list with more entries keeps them all.
    while (hours.size() < 24)
        hours.append(Unavailable);
    return hours;
}

QString VLWeather::addressStringForPlacemark(const Placemark &placemark)
{
    if (placemark.addressDictionary) {
        // Formatted address lines win when present, joined by ", ".
        const QStringList lines = placemark.addressDictionary->value(QStringLiteral("FormattedAddressLines")).toStringList();
        if (!lines.isEmpty())
            return lines.join(QStringLiteral(", "));
    }
    QStringList parts;
    for (const QString &part : { placemark.subThoroughfare, placemark.thoroughfare, placemark.locality,
                                 placemark.administrativeArea }) {
        if (!part.isEmpty())
            parts << part;
    }
    // Otherwise the non-empty number, street, locality and area are joined by spaces; for example,
    // "12", "Main St" and "Springfield" give "12 Main St Springfield".
    return parts.join(QLatin1Char(' '));
}
