// SPDX-License-Identifier: MIT
#pragma once

#include "platform/widgets/Popover.h"
#include "weather/widgets/HourBarPictures.h"
#include "weather/widgets/WeatherDayView.h"
#include "weather/widgets/WeatherForecastStrip.h"
#include "weather/widgets/WeatherHourView.h"
#include "weather/widgets/WeatherLocationChooser.h"

#include <QDateTime>
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <optional>

class ClockTimer;
class QAbstractButton;
class VLWeather;

// The weather popover of both programs: a day's forecast (the day view) with its hour bar, which expands into
// an hour-by-hour view; the eight-day strip when opened without a date; and the chooser of the weather
// location. It manages its own life: it opens as soon as no other popover of the service is open, and it is
// gone once its popover has closed, however that happened. It can also show only the chooser, as a sheet.
// The views are parts of their own; the popover opens and closes, holds the date and switches the content.
class VLWeatherPopover : public QObject
{
    Q_OBJECT
public:
    static constexpr int hourWidth = WeatherDayView::hourWidth;
    static constexpr int barWidth = WeatherDayView::barWidth;
    static constexpr int barHeight = WeatherDayView::barHeight;
    static constexpr int visibleHours = WeatherDayView::visibleHours;
    static constexpr int lastScrolledHour = WeatherDayView::lastScrolledHour;
    static constexpr qint64 retryInterval = 150; // ms
    static constexpr qint64 locationTimeout = WeatherLocationChooser::locationTimeout;

    using LocationResult = WeatherLocationChooser::LocationResult;
    using TemperatureLabel = HourBarPictures::TemperatureLabel;

    // Creates the popover for the userInfo of "OpenWeatherPopover" and opens it (or waits to).
    VLWeatherPopover(VLWeather &weather, const QVariantMap &dict);
    // Creates the chooser as a window-modal sheet on the window.
    VLWeatherPopover(VLWeather &weather, QWidget *preferencesWindow);
    ~VLWeatherPopover() override;

    // Makes both programs open popovers and sheets from their weather service.
    static void install();

    // Opening and closing.
    void openPopover();
    void closePopover();
    Popover *popoverWindow() const { return m_popover; }
    bool isClosed() const { return m_closed; }

    // Day view.
    QDateTime date() const { return m_date; }
    const std::optional<QVariantList> &hours() const { return m_hours; }
    void updateWeatherView();
    void prevDateAction();
    void nextDateAction();
    void onlineForecastAction();
    int fullHeight() const { return m_dayView->fullHeight(); }

    // Forecast strip and hour bar.
    void updateForecastView();
    void mouseDownInForecastView(int dayIndex);
    void expandHourBar();
    void updateExpandedHourBar();
    void hourBarAction();

    // Chooser.
    void changeLocationAction();
    void searchLocationAction();
    void useLocationAction();
    void cancelLocationAction();
    const std::optional<QList<LocationResult>> &locationsArray() const { return m_chooser->locationsArray(); }

    // The content view now shown: the day view, strip, expanded view, location view or results view.
    QWidget *contentView() const { return m_current; }
    // Puts the view into the container, which takes its size.
    void showContent(QWidget *view);
    QWidget *container() const { return m_container; }
    QWidget *weatherView() const { return m_dayView->view(); }
    QWidget *forecastView() const { return m_strip->view(); }
    QWidget *expandedHourView() const { return m_hourView->view(); }
    QWidget *locationView() const { return m_chooser->locationView(); }
    QWidget *locationResultsView() const { return m_chooser->locationResultsView(); }
    QDialog *locationWindow() const { return m_locationWindow; }

    // Outlets, for the tests and the screen reader's names.
    QLabel *dateText() const { return m_dayView->dateText(); }
    QLabel *iconView() const { return m_dayView->iconView(); }
    QLabel *tempMaxText() const { return m_dayView->tempMaxText(); }
    QLabel *tempMinText() const { return m_dayView->tempMinText(); }
    QLabel *popText() const { return m_dayView->popText(); }
    QLabel *popTextTitle() const { return m_dayView->popTextTitle(); }
    QLabel *summaryText() const { return m_dayView->summaryText(); }
    QLabel *apparentTempText() const { return m_dayView->apparentTempText(); }
    QLabel *windText() const { return m_dayView->windText(); }
    QLabel *humidityText() const { return m_dayView->humidityText(); }
    QLabel *pressureText() const { return m_dayView->pressureText(); }
    QLabel *cloudCoverText() const { return m_dayView->cloudCoverText(); }
    QLabel *visibilityText() const { return m_dayView->visibilityText(); }
    QLabel *dewPointText() const { return m_dayView->dewPointText(); }
    QLabel *locationText() const { return m_dayView->locationText(); }
    QToolButton *prevDateButton() const { return m_dayView->prevDateButton(); }
    QToolButton *nextDateButton() const { return m_dayView->nextDateButton(); }
    QAbstractButton *changeLocationButton() const;
    QWidget *hourViewBox() const { return m_dayView->hourViewBox(); }
    QWidget *hourComboView() const { return m_dayView->hourComboView(); }
    QWidget *hourView() const { return m_dayView->hourView(); }
    QScrollArea *hourScrollView() const { return m_dayView->hourScrollView(); }
    HourBar *hourBar() const { return m_dayView->hourBar(); }
    QLabel *hourTemp(int index) const { return m_dayView->hourTemp(index); }
    QLabel *forecastDate(int column) const { return m_strip->forecastDate(column); }
    QLabel *forecastIcon(int column) const { return m_strip->forecastIcon(column); }
    QLabel *forecastHighTemp(int column) const { return m_strip->forecastHighTemp(column); }
    QLabel *forecastLowTemp(int column) const { return m_strip->forecastLowTemp(column); }
    QLabel *forecastPrecip(int column) const { return m_strip->forecastPrecip(column); }
    QLabel *forecastSummary(int column) const { return m_strip->forecastSummary(column); }
    QLabel *forecastPrecipIconView(int column) const { return m_strip->forecastPrecipIconView(column); }
    QWidget *hourViewPlaceholder() const { return m_hourView->hourViewPlaceholder(); }
    QLabel *currentTimeIndicator() const { return m_hourView->currentTimeIndicator(); }
    QToolButton *prevDateButton2() const { return m_hourView->prevDateButton2(); }
    QToolButton *nextDateButton2() const { return m_hourView->nextDateButton2(); }
    QLabel *dateText2() const { return m_hourView->dateText2(); }
    QLabel *iconView2() const { return m_hourView->iconView2(); }
    QLabel *summaryText2() const { return m_hourView->summaryText2(); }
    QLabel *tempText2() const { return m_hourView->tempText2(); }
    QLabel *apparentTempText2() const { return m_hourView->apparentTempText2(); }
    QLabel *popText2() const { return m_hourView->popText2(); }
    QLabel *windText2() const { return m_hourView->windText2(); }
    QLabel *humidityText2() const { return m_hourView->humidityText2(); }
    QLabel *pressureText2() const { return m_hourView->pressureText2(); }
    QLabel *cloudCoverText2() const { return m_hourView->cloudCoverText2(); }
    QAbstractButton *locationRadio(int view, int row) const { return m_chooser->locationRadio(view, row); }
    QLineEdit *searchField() const { return m_chooser->searchField(); }
    QLineEdit *searchField2() const { return m_chooser->searchField2(); }
    QListWidget *locationsTable() const { return m_chooser->locationsTable(); }
    QPushButton *useLocationButton() const { return m_chooser->useLocationButton(); }
    QProgressBar *progressIndicator() const { return m_chooser->progressIndicator(); }
    QProgressBar *progressIndicator2() const { return m_chooser->progressIndicator2(); }
    QPushButton *locationCancelButton() const { return m_chooser->locationCancelButton(); }
    QPushButton *locationCancelButton2() const { return m_chooser->locationCancelButton2(); }

    // Texts and pictures, independent of any popover.
    static QString stringByDeleting00FromTimeString(const QString &text);
    static std::optional<QString> windDirectionForDegrees(double degrees);
    static QString cloudWord(double cover);
    static QString segmentNameForHourSummary(const QString &summary);
    // The gradient colours of a segment name; whether its text is white.
    static bool textIsWhiteForSegmentName(const QString &name, QColor &startColor, QColor &endColor);
    static TemperatureLabel hourBarTemperatureStringForTemperature(double temperature, double minTemp, double maxTemp,
                                                                   const QString &unitsStr, bool centerJustify);
    // The icon resource of an hour's summary ("clear-day", "rain", ...); empty for none.
    static QString iconResourceForHourSummary(const QString &summary);
    static QImage iconForHourSummary(const QString &summary);
    // The track picture of an hour list for a bar of the size; counted by trackPicturesDrawn().
    static QImage hourBarImageForRect(const QVariantList &hours, const QSize &size, bool magnified);
    static int trackPicturesDrawn();
    // "{{x, y}, {w, h}}"; none when malformed.
    static std::optional<QRect> rectFromString(const QString &text);

private:
    void buildViews();
    void awake();
    void registerObservers();
    void setContentSize(const QSize &size);
    void giveUp();
    void popoverDidClose();
    void locationUsed();
    bool isChooserSheet() const { return !m_preferencesWindow.isNull(); }

    VLWeather &m_weather;
    QVariantMap m_dict;
    QDateTime m_date;
    std::optional<QVariantList> m_hours;
    QPointer<Popover> m_popover;
    QPointer<QWidget> m_preferencesWindow;
    QPointer<QDialog> m_locationWindow;
    QPointer<QWidget> m_anchor;
    bool m_initialSetup = true;
    bool m_closed = false;
    bool m_shown = false;
    ClockTimer *m_retryTimer;

    QPointer<QWidget> m_container;
    QWidget *m_current = nullptr;
    WeatherDayView *m_dayView = nullptr;
    WeatherForecastStrip *m_strip = nullptr;
    WeatherHourView *m_hourView = nullptr;
    WeatherLocationChooser *m_chooser = nullptr;
};
