// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

#include <optional>

class VLWeather;

struct WeatherWrapperConstants
{
    static inline const QString Version = QStringLiteral("1");
    static inline const QString Separator = QStringLiteral("#|V1|#");
};

// The weather field stored in an entry: "1", the icon name, the summary, the data text and the
// day snapshot (an XML property list), joined by "#|V1|#"; and the one-line synopsis read back
// from it ("22° Rainy").
class WeatherWrapper : public QObject
{
    Q_OBJECT
public:
    static WeatherWrapper &shared();
    // Reads the given service (null: the shared one), which must outlive the wrapper.
    explicit WeatherWrapper(VLWeather *weather = nullptr, QObject *parent = nullptr);

    bool isWeatherForTodayAvailable() const;
    std::optional<QString> summaryForToday() const;
    std::optional<QString> synopsisForToday() const;
    // None for a field that does not read as five parts starting with "1".
    static std::optional<QString> synopsisFromField(const QString &field);
    // None while no forecast covers today (or tomorrow).
    std::optional<QString> buildFieldForToday() const;

    // The condition word of an icon name from the "Weather" table; "" for unknown names.
    static QString snippetForIconName(const std::optional<QString> &iconName);

private:
    VLWeather &weather() const;
    VLWeather *m_weather;
};
