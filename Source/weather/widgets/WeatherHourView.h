// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QObject>
#include <QVariantList>

class QLabel;
class QToolButton;
class QWidget;
class VLWeather;
class WeatherDayView;

// The weather popover's expanded hour view: the day view's hour bar, moved in and grown a knob, over the
// details of the hour the knob is on; a mark at the current time on today's bar.
class WeatherHourView : public QObject
{
    Q_OBJECT
public:
    WeatherHourView(VLWeather &weather, QWidget *container, WeatherDayView &dayView, QObject *parent);

    QWidget *view() const { return m_view; }
    void showDate(const QDateTime &date);
    // Moves the day view's hour bar in and lets its knob show.
    void takeHourBar();
    // The knob's range and place, the track pictures and the day-step buttons for the date's hours.
    void update(const QDateTime &date, const QVariantList &hours);
    // The details of the hour under the knob; nothing changes while the knob stays within one hour.
    void showHourAtKnob(const QVariantList &hours);

    QWidget *hourViewPlaceholder() const { return m_hourViewPlaceholder; }
    QLabel *currentTimeIndicator() const { return m_currentTimeIndicator; }
    QToolButton *prevDateButton2() const { return m_prevDateButton2; }
    QToolButton *nextDateButton2() const { return m_nextDateButton2; }
    QLabel *dateText2() const { return m_dateText2; }
    QLabel *iconView2() const { return m_iconView2; }
    QLabel *summaryText2() const { return m_summaryText2; }
    QLabel *tempText2() const { return m_tempText2; }
    QLabel *apparentTempText2() const { return m_apparentTempText2; }
    QLabel *popText2() const { return m_popText2; }
    QLabel *windText2() const { return m_windText2; }
    QLabel *humidityText2() const { return m_humidityText2; }
    QLabel *pressureText2() const { return m_pressureText2; }
    QLabel *cloudCoverText2() const { return m_cloudCoverText2; }

private:
    VLWeather &m_weather;
    WeatherDayView &m_dayView;
    int m_shownHour = -1; // the hour whose texts are shown

    QWidget *m_view = nullptr;
    QWidget *m_hourViewPlaceholder = nullptr;
    QLabel *m_currentTimeIndicator = nullptr;
    QToolButton *m_prevDateButton2 = nullptr;
    QToolButton *m_nextDateButton2 = nullptr;
    QLabel *m_dateText2 = nullptr;
    QLabel *m_iconView2 = nullptr;
    QLabel *m_summaryText2 = nullptr;
    QLabel *m_tempText2 = nullptr;
    QLabel *m_apparentTempText2 = nullptr;
    QLabel *m_popText2 = nullptr;
    QLabel *m_windText2 = nullptr;
    QLabel *m_humidityText2 = nullptr;
    QLabel *m_pressureText2 = nullptr;
    QLabel *m_cloudCoverText2 = nullptr;
};
