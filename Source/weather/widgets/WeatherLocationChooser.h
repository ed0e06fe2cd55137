// SPDX-License-Identifier: MIT
#pragma once

#include "location/LocationSource.h"
#include "location/NominatimClient.h"
#include "location/Placemark.h"
#include "platform/HttpClient.h"

#include <QList>
#include <QObject>

#include <memory>
#include <optional>

class ClockTimer;
class QAbstractButton;
class QButtonGroup;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QWidget;
class VLWeather;
class VLWeatherPopover;

// The chooser of the weather location: the location view (the current location or a place to search for)
// and the results view (the same choice, the places found and Use). It finds places and the current location
// itself; Use hands the place to the weather service and writes "WeatherFixedLocation".
class WeatherLocationChooser : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 locationTimeout = 30000; // ms
    // The longest the current location's name is waited for: one request's limit.
    static constexpr qint64 namingTimeout = HttpClient::TransferTimeoutMSecs;

    // One row of the results: a place, a coordinate line or a message.
    struct LocationResult
    {
        std::optional<Placemark> placemark;
        QString text;
        bool usable = false; // a place or a coordinate; a message is not
    };

    // Shows its views in the popover's container.
    WeatherLocationChooser(VLWeather &weather, VLWeatherPopover &popover, QWidget *container);
    ~WeatherLocationChooser() override;

    // The location view, its radio set from "WeatherFixedLocation".
    void open();
    // The sheet form: the same, with the cancel buttons.
    void openAsSheet();
    // Finds the place typed into the shown view's field, or the current location when that is chosen.
    void search();
    // Takes the selected result as the weather location.
    void useSelected();
    // Stops finding the current location.
    void stop();

    const std::optional<QList<LocationResult>> &locationsArray() const { return m_locationsArray; }
    QWidget *locationView() const { return m_locationView; }
    QWidget *locationResultsView() const { return m_locationResultsView; }
    // The radio of a row (0 current location, 1 this place) of the location view (0) or the results view (1).
    QAbstractButton *locationRadio(int view, int row) const;
    QLineEdit *searchField() const { return m_searchField; }
    QLineEdit *searchField2() const { return m_searchField2; }
    QListWidget *locationsTable() const { return m_locationsTable; }
    QPushButton *useLocationButton() const { return m_useLocationButton; }
    QProgressBar *progressIndicator() const { return m_progressIndicator; }
    QProgressBar *progressIndicator2() const { return m_progressIndicator2; }
    QPushButton *locationCancelButton() const { return m_locationCancelButton; }
    QPushButton *locationCancelButton2() const { return m_locationCancelButton2; }

Q_SIGNALS:
    // Use took a place.
    void locationUsed();
    // A cancel button of the sheet form was pressed.
    void cancelRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildViews(QWidget *container);
    void locationRadioButtonAction(int group);
    void getCurrentLocation();
    void locationsUpdated(const QList<QGeoPositionInfo> &locations);
    void locationFailed(LocationSource::Failure failure);
    void currentLocationNotFound();
    // The current location's results: its place, or its coordinate line; the error's note beneath.
    void currentLocationNamed(const std::optional<Placemark> &placemark, const std::optional<QString> &error);
    void switchToLocationResultsView();
    void showProgressIndicator(bool show);
    void reloadLocationsTable();
    void updateUseButton();

    VLWeather &m_weather;
    VLWeatherPopover &m_popover;
    std::unique_ptr<LocationSource> m_locationManager;
    ClockTimer *m_locationTimeout;
    ClockTimer *m_namingTimeout;
    quint64 m_naming = 0; // the current location's naming; an answer to an earlier one is late
    std::optional<QList<LocationResult>> m_locationsArray;
    double m_newLatitude = 0;
    double m_newLongitude = 0;
    std::optional<NominatimClient::SearchId> m_search;
    bool m_searchFailed = false; // the results are empty because the last search could not be made

    QWidget *m_locationView = nullptr;
    QWidget *m_locationResultsView = nullptr;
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
