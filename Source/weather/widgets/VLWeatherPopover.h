// SPDX-License-Identifier: MIT
#pragma once

#include "location/LocationSource.h"
#include "location/NominatimClient.h"
#include "location/Placemark.h"
#include "platform/widgets/Popover.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QDialog>
#include <QVariantMap>

#include <memory>
#include <optional>

class ClockTimer;
class HourBar;
class QAbstractButton;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QWidget;
class VLWeather;
class VLWeatherView;
struct Notification;

// The weather popover of both programs: a day's forecast (the day view) with its hour bar, which expands into
// an hour-by-hour view; the eight-day strip when opened without a date; and the chooser of the weather
// location. It manages its own life: it opens as soon as no other popover of the service is open, and it is
// gone once its popover has closed, however that happened. It can also show only the chooser, as a sheet.
class VLWeatherPopover : public QObject
{
    Q_OBJECT
public:
    static constexpr int hourWidth = 34;
    static constexpr int barWidth = 24 * hourWidth;
    static constexpr int barHeight = 46;
    static constexpr int visibleHours = 9;
    static constexpr int lastScrolledHour = 15;
    static constexpr qint64 retryInterval = 150; // ms
    static constexpr qint64 locationTimeout = 30000; // ms

    // One row of the chooser's results: a place, a coordinate line or a message.
    struct LocationResult
    {
        std::optional<Placemark> placemark;
        QString text;
        bool usable = false; // a place or a coordinate; a message is not
    };

    // A temperature label of the hour bar.
    struct TemperatureLabel
    {
        QString text;
        QColor color;
        Qt::Alignment alignment;
        QFont font;
    };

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
    int fullHeight() const { return m_fullHeight; }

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
    const std::optional<QList<LocationResult>> &locationsArray() const { return m_locationsArray; }

    // The content view now shown: the day view, strip, expanded view, location view or results view.
    QWidget *contentView() const { return m_current; }
    QWidget *container() const { return m_container; }
    QWidget *weatherView() const { return m_weatherView; }
    QWidget *forecastView() const;
    QWidget *expandedHourView() const { return m_expandedHourView; }
    QWidget *locationView() const { return m_locationView; }
    QWidget *locationResultsView() const { return m_locationResultsView; }
    QDialog *locationWindow() const { return m_locationWindow; }

    // Outlets, for the tests and the screen reader's names.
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
    QAbstractButton *changeLocationButton() const;
    QWidget *hourViewBox() const { return m_hourViewBox; }
    QWidget *hourComboView() const { return m_hourComboView; }
    QWidget *hourView() const { return m_hourView; }
    QScrollArea *hourScrollView() const { return m_hourScroll; }
    HourBar *hourBar() const { return m_hourBar; }
    QLabel *hourTemp(int index) const { return m_hourTemps.value(index); }
    QLabel *forecastDate(int column) const;
    QLabel *forecastIcon(int column) const;
    QLabel *forecastHighTemp(int column) const;
    QLabel *forecastLowTemp(int column) const;
    QLabel *forecastPrecip(int column) const;
    QLabel *forecastSummary(int column) const;
    QLabel *forecastPrecipIconView(int column) const;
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
    QAbstractButton *locationRadio(int view, int row) const;
    QLineEdit *searchField() const { return m_searchField; }
    QLineEdit *searchField2() const { return m_searchField2; }
    QListWidget *locationsTable() const { return m_locationsTable; }
    QPushButton *useLocationButton() const { return m_useLocationButton; }
    QProgressBar *progressIndicator() const { return m_progressIndicator; }
    QProgressBar *progressIndicator2() const { return m_progressIndicator2; }
    QPushButton *locationCancelButton() const { return m_locationCancelButton; }
    QPushButton *locationCancelButton2() const { return m_locationCancelButton2; }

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
    // The knob's range over an hour list, within 0.52 to 23.47.
    static std::pair<double, double> knobRangeForHours(const QVariantList &hours);
    // "{{x, y}, {w, h}}"; none when malformed.
    static std::optional<QRect> rectFromString(const QString &text);

private:
    void buildViews();
    void buildDayView();
    void buildForecastView();
    void buildExpandedHourView();
    void buildLocationViews();
    void awake();
    void registerObservers();
    void showContent(QWidget *view);
    void setContentSize(const QSize &size);
    void giveUp();
    void popoverDidClose();
    QString unit(const QString &dataType) const;
    QString firstOfUnit(const QString &dataType) const;
    QString timeText(double seconds) const;
    QString windText(double speed, double bearing) const;
    void fillDayTexts(const struct Day *day);
    void fillHourSection();
    void locationRadioButtonAction(int group);
    void getCurrentLocation();
    void locationsUpdated(const QList<QGeoPositionInfo> &locations);
    void locationFailed(LocationSource::Failure failure);
    void currentLocationNotFound();
    void switchToLocationResultsView();
    void showProgressIndicator(bool show);
    void reloadLocationsTable();
    void updateUseButton();
    bool isChooserSheet() const { return !m_preferencesWindow.isNull(); }

    VLWeather &m_weather;
    QVariantMap m_dict;
    QDateTime m_date;
    std::optional<QVariantList> m_hours;
    QPointer<Popover> m_popover;
    QPointer<QWidget> m_preferencesWindow;
    QPointer<QDialog> m_locationWindow;
    QPointer<QWidget> m_anchor;
    int m_fullHeight = 0;
    bool m_initialSetup = true;
    bool m_closed = false;
    bool m_shown = false;
    int m_shownHour = -1; // the hour whose texts the expanded view shows
    ClockTimer *m_retryTimer;

    std::unique_ptr<LocationSource> m_locationManager;
    ClockTimer *m_locationTimeout;
    std::optional<QList<LocationResult>> m_locationsArray;
    double m_newLatitude = 0;
    double m_newLongitude = 0;
    std::optional<NominatimClient::SearchId> m_search;

    QPointer<QWidget> m_container;
    QWidget *m_current = nullptr;
    QWidget *m_weatherView = nullptr;
    VLWeatherView *m_forecastView = nullptr;
    QWidget *m_expandedHourView = nullptr;
    QWidget *m_locationView = nullptr;
    QWidget *m_locationResultsView = nullptr;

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

    struct ForecastColumn
    {
        QLabel *date = nullptr;
        QLabel *icon = nullptr;
        QLabel *high = nullptr;
        QLabel *low = nullptr;
        QLabel *precip = nullptr;
        QLabel *summary = nullptr;
        QLabel *precipIcon = nullptr;
    };
    QList<ForecastColumn> m_columns;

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

    QButtonGroup *m_locationsMatrix = nullptr;
    QButtonGroup *m_locationsMatrix2 = nullptr;
    QLineEdit *m_searchField = nullptr;
    QLineEdit *m_searchField2 = nullptr;
    QListWidget *m_locationsTable = nullptr;
    QPushButton *m_useLocationButton = nullptr;
    QProgressBar *m_progressIndicator = nullptr;
    QProgressBar *m_progressIndicator2 = nullptr;
    QPushButton *m_locationCancelButton = nullptr;
    QPushButton *m_locationCancelButton2 = nullptr;
};
