// SPDX-License-Identifier: MIT
#pragma once

#include "location/LocationSource.h"
#include "location/Placemark.h"
#include "platform/SystemEventNotifications.h"
#include "weather/Main.h"
#include "weather/VLPeriod.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class ClockTimer;
class GeocoderGuru;
class Nimbrel;
struct Notification;
class UserDefaults;

struct VLWeatherNotifications
{
    static inline const QString RefreshWeather = QStringLiteral("RefreshWeather");
    static inline const QString NewWeatherLocation = QStringLiteral("NewWeatherLocation");
    static inline const QString OpenWeatherPopover = QStringLiteral("OpenWeatherPopover");
};

struct VLWeatherUserInfoKeys
{
    static inline const QString weatherDate = QStringLiteral("weatherDate"); // QDateTime; absent: the forecast strip
    static inline const QString weatherRect = QStringLiteral("weatherRect"); // the anchor rectangle as text
    static inline const QString parentView = QStringLiteral("parentView"); // the view to show the popover from
};

struct VLWeatherDefaultsKeys
{
    static inline const QString LocationLatitude = QStringLiteral("WeatherLocationLatitude");
    static inline const QString LocationLongitude = QStringLiteral("WeatherLocationLongitude");
    static inline const QString LocationName = QStringLiteral("WeatherLocationName");
    static inline const QString FixedLocation = QStringLiteral("WeatherFixedLocation");
    static inline const QString IconColorType = QStringLiteral("WeatherIconColorType"); // 1: white icons
    static inline const QString IconColor = QStringLiteral("WeatherIconColor"); // "#RRGGBBAA"
    static inline const QString DayStartHour = QStringLiteral("DayStartHour");
    // The forecast page opened in the browser; "#/f/<lat>,<lon>" is appended.
    static inline const QString ForecastPageURL = QStringLiteral("NimbrelForecastPageURL");
};

// Keys of the summary dictionary of one day.
struct VLWeatherSummaryKeys
{
    static inline const QString summary = QStringLiteral("summary"); // QString
    static inline const QString icon = QStringLiteral("icon"); // QImage
    static inline const QString iconName = QStringLiteral("iconName"); // QString, normalised
    static inline const QString data = QStringLiteral("data"); // QString, "22°/12° (25%)" or ""
    static inline const QString date = QStringLiteral("date"); // QDateTime asked for
};

// The program's weather service: knows the weather location (a fixed point or the current
// location), fetches its forecast, keeps the latest one and tells the views to redraw
// ("RefreshWeather") when a forecast arrives or a new day begins.
class VLWeather : public QObject
{
    Q_OBJECT
public:
    // Shows the weather popover for the userInfo of "OpenWeatherPopover"; set by the UI layer.
    using PopoverOpener = std::function<void(VLWeather &weather, const QVariantMap &userInfo)>;
    // Shows the location chooser as a sheet on the window; set by the UI layer.
    using SheetOpener = std::function<void(VLWeather &weather, QObject *window)>;

    static inline const QString Unavailable = QStringLiteral("Unavailable");
    static constexpr double relocationDistance = 10000.0; // metres
    static constexpr qint64 locationRecheckSeconds = 1800;

    static VLWeather &sharedWeather();
    // Starts at once: reads the stored point, asks for a forecast or a location fix, arms the day
    // timer and registers its observers. The arguments must outlive the service; places are named by
    // the geocoder (null: the shared one).
    VLWeather(UserDefaults &defaults, Nimbrel &nimbrel, GeocoderGuru *geocoder = nullptr, QObject *parent = nullptr);
    ~VLWeather() override;

    static void setPopoverOpener(PopoverOpener opener);
    static void setSheetOpener(SheetOpener opener);

    UserDefaults &defaults() const { return m_defaults; }
    // Names the places of the weather: its memory and pace are the program's.
    GeocoderGuru &geocoder() const;

    double latitude() const { return m_latitude; }
    double longitude() const { return m_longitude; }
    QString locationName() const { return m_locationName; }
    const std::optional<Main> &main() const { return m_main; }
    void setMain(const std::optional<Main> &main) { m_main = main; }
    const std::optional<VLPeriod> &weatherRange() const { return m_weatherRange; }
    QObject *weatherPopover() const { return m_weatherPopover; }
    void setWeatherPopover(QObject *popover) { m_weatherPopover = popover; }
    // Seconds since 1970 of the last request for the current location; 0 before the first.
    double locationCheckTime() const { return m_locationCheckTime; }
    const std::optional<QVariantMap> &unitsDict() const { return m_unitsDict; }

    void getForecast();
    void getCurrentLocation();
    // Fixes a new point (no name: the empty text), saves it and asks for its forecast.
    void setLocation(double latitude, double longitude, const std::optional<QString> &name);
    void saveLocationToPreferences();
    void resetRefreshTimer();
    void refreshWeather();
    void computerDidWake();
    void dateOrTimeZoneDidChange();
    void openWeatherPopover(const Notification &notification);
    // The location chooser as a sheet on the window (a QWidget); nothing opens it in the programs.
    void openLocationInPreferencePaneWindow(QObject *window);
    QUrl onlineForecastUrl() const;
    void showOnlineForecast();
    void updateWeatherRange();
    bool hasWeatherDataForStartDate(const QDateTime &startDate, const QDateTime &endDate) const;
    ClockTimer *refreshTimer() const { return m_refreshTimer; }

    // The summary of one day: the forecast day of the date, else of the day after; none without.
    std::optional<QVariantMap> weatherDictForDate(const QDateTime &date, bool darkVariation);
    std::optional<QVariantMap> weatherDict(); // today, dark variation
    std::optional<QVariantMap> weatherDictForDate(const QDateTime &date); // light variation

    static QString iconName(const std::optional<QString> &serviceName);
    // The icon resource for a service icon name; colorTypeWhite is "WeatherIconColorType" == 1.
    static QString iconResourceName(const std::optional<QString> &serviceName, bool darkVariation, bool colorTypeWhite);
    QImage iconForName(const std::optional<QString> &serviceName, bool darkVariation,
                       const QSize &size = QSize(64, 64)) const;
    static QImage tintImage(const QImage &image, const QColor &color);
    // "#RRGGBBAA" (or "#RRGGBB"); invalid otherwise.
    static QColor colorFromText(const QString &text);
    std::optional<QString> unitStringForDataType(const QString &dataType, const QString &unitsType) const;
    // Today's day (or tomorrow's) as an XML property list.
    std::optional<QString> weatherDataXMLString() const;
    // The day's hours in order, "Unavailable" for hours the forecast does not cover, 24 entries
    // at least; none when the forecast holds fewer than two hours of the day.
    std::optional<QVariantList> hoursForDate(const QDateTime &startOfDay) const;
    static QString addressStringForPlacemark(const Placemark &placemark);

private:
    void loadUnitsTable();
    void locationsUpdated(const QList<QGeoPositionInfo> &locations);
    void locationFailed(LocationSource::Failure failure);
    static QDateTime startOfToday();

    UserDefaults &m_defaults;
    Nimbrel &m_nimbrel;
    QPointer<GeocoderGuru> m_geocoder;
    double m_latitude = 0;
    double m_longitude = 0;
    double m_locationCheckTime = 0;
    // The same moment on the monotonic clock, from which the time to the next check is counted.
    std::optional<qint64> m_locationCheckedAt;
    ClockTimer *m_refreshTimer;
    std::unique_ptr<LocationSource> m_locationManager;
    std::optional<QVariantMap> m_unitsDict;
    std::optional<Main> m_main;
    std::optional<VLPeriod> m_weatherRange;
    QString m_locationName;
    QPointer<QObject> m_weatherPopover;
};
