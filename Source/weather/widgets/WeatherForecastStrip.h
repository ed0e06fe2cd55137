// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>

#include <optional>

class QLabel;
class QWidget;
class VLWeather;
class VLWeatherView;

// The weather popover's eight-day strip: one column per day from today (from tomorrow when the forecast has
// no today), each with its date, icon, high and low, chance of precipitation and summary.
class WeatherForecastStrip : public QObject
{
    Q_OBJECT
public:
    WeatherForecastStrip(VLWeather &weather, QWidget *container, QObject *parent);

    QWidget *view() const;
    // Fills the columns from the forecast; the view grows to the tallest summary.
    void update();
    // The day of a clicked column of eight, when the forecast has it.
    std::optional<QDateTime> dateOfColumn(int dayIndex) const;

    // Outlets of the columns 1 to 8.
    QLabel *forecastDate(int column) const { return m_columns.value(column - 1).date; }
    QLabel *forecastIcon(int column) const { return m_columns.value(column - 1).icon; }
    QLabel *forecastHighTemp(int column) const { return m_columns.value(column - 1).high; }
    QLabel *forecastLowTemp(int column) const { return m_columns.value(column - 1).low; }
    QLabel *forecastPrecip(int column) const { return m_columns.value(column - 1).precip; }
    QLabel *forecastSummary(int column) const { return m_columns.value(column - 1).summary; }
    QLabel *forecastPrecipIconView(int column) const { return m_columns.value(column - 1).precipIcon; }

private:
    struct Column
    {
        QLabel *date = nullptr;
        QLabel *icon = nullptr;
        QLabel *high = nullptr;
        QLabel *low = nullptr;
        QLabel *precip = nullptr;
        QLabel *summary = nullptr;
        QLabel *precipIcon = nullptr;
    };

    VLWeather &m_weather;
    VLWeatherView *m_view = nullptr;
    QList<Column> m_columns;
    QLabel *m_unavailableText = nullptr; // over the columns while none has a day
};
