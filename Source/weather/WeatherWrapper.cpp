// SPDX-License-Identifier: MIT
#include "weather/WeatherWrapper.h"

#include "platform/LocalizedStrings.h"
#include "weather/VLWeather.h"

#include <QStringList>

namespace {

std::optional<QString> textOf(const QVariantMap &dictionary, const QString &key)
{
    // Gives the value only when the map holds a QString under the key; a missing key yields an
    // invalid QVariant and fails the check, and a value of another type (such as the QImage under
    // "icon") also gives none instead of being converted to text.
    const QVariant value = dictionary.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// The text before the first '/': "22°/12° (25%)" gives "22°", a text without '/' comes back whole,
// and an empty data text gives "".
QString firstDataPiece(const QString &data)
{
    return data.section(QLatin1Char('/'), 0, 0);
}

}

// Created on the first call and never deleted; it is built with no service, so it always reads the
// shared VLWeather.
WeatherWrapper &WeatherWrapper::shared()
{
    static WeatherWrapper *wrapper = new WeatherWrapper;
    return *wrapper;
}

WeatherWrapper::WeatherWrapper(VLWeather *weather, QObject *parent)
    : QObject(parent)
    , m_weather(weather)
{
}

VLWeather &WeatherWrapper::weather() const
{
    // Resolved on every call, so a wrapper without its own service follows whatever
    // sharedWeather() returns at that moment.
    return m_weather ? *m_weather : VLWeather::sharedWeather();
}

bool WeatherWrapper::isWeatherForTodayAvailable() const
{
    // Per the header, weatherDict() falls back to tomorrow's forecast day, so this can be true
    // when only tomorrow is covered.
    return weather().weatherDict().has_value();
}

std::optional<QString> WeatherWrapper::summaryForToday() const
{
    const auto today = weather().weatherDict();
    return today ? textOf(*today, VLWeatherSummaryKeys::summary) : std::nullopt;
}

std::optional<QString> WeatherWrapper::synopsisForToday() const
{
    // Builds the same text as synopsisFromField: data "22°/12° (25%)" with icon name "rain" gives
    // "22° Rainy"; an unknown icon name leaves "22° " with a trailing space.
    const auto today = weather().weatherDict();
    if (!today)
        return std::nullopt;
    const auto data = textOf(*today, VLWeatherSummaryKeys::data);
    const auto iconName = textOf(*today, VLWeatherSummaryKeys::iconName);
    if (!data || !iconName)
        return std::nullopt;
    return firstDataPiece(*data) + QLatin1Char(' ') + snippetForIconName(*iconName);
}

std::optional<QString> WeatherWrapper::synopsisFromField(const QString &field)
{
    // QString::split keeps empty parts, so a stored field whose summary or data was empty still
    // counts as five parts; parts[1] is the icon name and parts[3] the data text, in the order
    // buildFieldForToday writes them.
    if (field.isEmpty())
        return std::nullopt;
    const QStringList parts = field.split(WeatherWrapperConstants::Separator);
    if (parts.size() != 5 || parts[0] != WeatherWrapperConstants::Version)
        return std::nullopt;
    return firstDataPiece(parts[3]) + QLatin1Char(' ') + snippetForIconName(parts[1]);
}

std::optional<QString> WeatherWrapper::buildFieldForToday() const
{
    // Every text part and the snapshot must be present; the snapshot comes from a separate call
    // that reads the forecast again rather than from this dictionary.
    const auto today = weather().weatherDict();
    if (!today)
        return std::nullopt;
    const auto iconName = textOf(*today, VLWeatherSummaryKeys::iconName);
    const auto summary = textOf(*today, VLWeatherSummaryKeys::summary);
    const auto data = textOf(*today, VLWeatherSummaryKeys::data);
    if (!iconName || !summary || !data)
        return std::nullopt;
    const auto snapshot = weather().weatherDataXMLString();
    if (!snapshot)
        return std::nullopt;
    // A part that held the separator would split the stored field into too many parts.
    QStringList parts { WeatherWrapperConstants::Version, *iconName, *summary, *data, *snapshot };
    for (QString &part : parts)
        part.remove(WeatherWrapperConstants::Separator);
    // Yields exactly five parts, e.g. "1#|V1|#rain#|V1|#…", which is the shape synopsisFromField
    // checks for.
    return parts.join(WeatherWrapperConstants::Separator);
}

QString WeatherWrapper::snippetForIconName(const std::optional<QString> &iconName)
{
    struct Word
    {
        QStringList names;
        const char *key;
        const char *text;
    };
    static const Word words[] = {
        { { "clear-day" }, "weather.snippet.clear-day", "Clear" },
        { { "rain", "thunderstorm" }, "weather.snippet.rain", "Rainy" },
        { { "snow", "hail" }, "weather.snippet.snow", "Snowy" },
        { { "sleet" }, "weather.snippet.sleet", "Sleety" },
        { { "wind", "tornado", "typhoon", "hurricane" }, "weather.snippet.wind", "Windy" },
        { { "fog" }, "weather.snippet.fog", "Foggy" },
        { { "cloudy" }, "weather.snippet.cloudy", "Cloudy" },
        { { "partly-cloudy-day" }, "weather.snippet.partly-cloudy-day", "Partly Cloudy" },
    };
    // Rows are tried in order and names compared exactly, so names absent from the table, such as
    // "clear-night", give ""; the matching row's key is looked up in the "Weather" table with the
    // English text as fallback.
    if (!iconName)
        return {};
    for (const Word &word : words) {
        if (word.names.contains(*iconName))
            return localizedString(QStringLiteral("Weather"), QString::fromLatin1(word.key),
                                   QString::fromUtf8(word.text));
    }
    return {};
}
