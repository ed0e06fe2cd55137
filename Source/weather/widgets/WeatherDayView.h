// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QVariantList>

class HourBar;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QWidget;
class VLWeather;
struct Day;

// The weather popover's day view: one day's forecast in words and figures, the day-step buttons, the day's
// hour bar in a scroll view with a temperature under every second hour, the place and the popover's buttons.
class WeatherDayView : public QObject
{
    Q_OBJECT
public:
    // The hour bar: 24 hours of 34 pixels, nine of them visible; the day scrolls to its hour, at most 15.
    static constexpr int hourWidth = 34;
    static constexpr int barWidth = 24 * hourWidth;
    static constexpr int barHeight = 46;
    static constexpr int hourLabelsHeight = 22;
    static constexpr int visibleHours = 9;
    static constexpr int lastScrolledHour = 15;

    WeatherDayView(VLWeather &weather, QWidget *container, QObject *parent);

    QWidget *view() const { return m_view; }
    // The height with the hour section, as laid out.
    int fullHeight() const { return m_fullHeight; }

    // The texts of the date and its day (dashes without one) and the day-step buttons.
    void showDay(const QDateTime &date, const Day *day);
    // The bar's picture, the temperatures under it and where it is scrolled to.
    void fillHourSection(const QVariantList &hours, const QDateTime &date, const Day *day);

    QLabel *dateText() const { return m_dateText; }
    QLabel *iconView() const { return m_iconView; }
    QLabel *tempMaxText() const { return m_tempMaxText; }
    QLabel *tempMinText() const { return m_tempMinText; }
    QLabel *popText() const { return m_popText; }
    QLabel *popTextTitle() const { return m_popTextTitle; }
    QLabel *summaryText() const { return m_summaryText; }
    QLabel *apparentTempText() const { return m_apparentTempText; }
    QLabel *windText() const { return m_windText; }
    QLabel *humidityText() const { return m_humidityText; }
    QLabel *pressureText() const { return m_pressureText; }
    QLabel *cloudCoverText() const { return m_cloudCoverText; }
    QLabel *visibilityText() const { return m_visibilityText; }
    QLabel *dewPointText() const { return m_dewPointText; }
    QLabel *locationText() const { return m_locationText; }
    QToolButton *prevDateButton() const { return m_prevDateButton; }
    QToolButton *nextDateButton() const { return m_nextDateButton; }
    QPushButton *changeLocationButton() const { return m_changeLocationButton; }
    QPushButton *onlineForecastButton() const { return m_onlineForecastButton; }
    QWidget *hourViewBox() const { return m_hourViewBox; }
    QWidget *hourComboView() const { return m_hourComboView; }
    // The bar and its temperatures; the expanded hour view borrows it.
    QWidget *hourView() const { return m_hourView; }
    QScrollArea *hourScrollView() const { return m_hourScroll; }
    HourBar *hourBar() const { return m_hourBar; }
    QLabel *hourTemp(int index) const { return m_hourTemps.value(index); }

private:
    void build(QWidget *container);
    void fillTexts(const Day *day);

    VLWeather &m_weather;
    int m_fullHeight = 0;

    QWidget *m_view = nullptr;
    QLabel *m_dateText = nullptr;
    QLabel *m_iconView = nullptr;
    QLabel *m_tempMaxText = nullptr;
    QLabel *m_tempMinText = nullptr;
    QLabel *m_popText = nullptr;
    QLabel *m_popTextTitle = nullptr;
    QLabel *m_summaryText = nullptr;
    QLabel *m_apparentTempText = nullptr;
    QLabel *m_windText = nullptr;
    QLabel *m_humidityText = nullptr;
    QLabel *m_pressureText = nullptr;
    QLabel *m_cloudCoverText = nullptr;
    QLabel *m_visibilityText = nullptr;
    QLabel *m_dewPointText = nullptr;
    QLabel *m_locationText = nullptr;
    QToolButton *m_prevDateButton = nullptr;
    QToolButton *m_nextDateButton = nullptr;
    QPushButton *m_changeLocationButton = nullptr;
    QPushButton *m_onlineForecastButton = nullptr;
    QWidget *m_hourViewBox = nullptr;
    QWidget *m_hourComboView = nullptr;
    QWidget *m_hourView = nullptr;
    QScrollArea *m_hourScroll = nullptr;
    HourBar *m_hourBar = nullptr;
    QList<QLabel *> m_hourTemps;
};
