// SPDX-License-Identifier: MIT
#pragma once

#include "location/GeocoderGuru.h"
#include "location/LocationRow.h"
#include "location/MapItem.h"
#include "location/widgets/LocationCollectionViewDelegate.h"
#include "location/widgets/MapView.h"
#include "shared/widgets/PopoverContentView.h"

#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

class LocationCollectionView;
class LocationGuru;
class LocationHeaderViewController;
class LocationViewControllerDelegate;
class MapTileLoader;
class NominatimClient;
class QLineEdit;
struct Notification;
struct Placemark;

// The location picker: a map with the chosen place's pin and a header naming it, a place search
// and a list of rows: the entry's own location, the current location, "Remove location" and the
// results of the last search. Every row the user chooses, and every pin drag, is reported to the
// delegate at once; the picker stores nothing. One picker serves one showing, as the content of a
// Popover that its host opens.
class LocationViewController : public PopoverContentView, public LocationCollectionViewDelegate
{
    Q_OBJECT
public:
    using LocationType = ::LocationType;
    using LocationRow = ::LocationRow;

    struct Services
    {
        LocationGuru *location = nullptr;
        GeocoderGuru *geocoder = nullptr;
        NominatimClient *search = nullptr;
        MapTileLoader *tiles = nullptr;
    };

    // The map's region around the centre, in metres each way.
    static constexpr double regionDistance = 1000;
    static constexpr int headerHeight = 70;
    static constexpr double defaultLatitude = 37.3175;
    static constexpr double defaultLongitude = -122.04194444444444;

    // With the program's services.
    explicit LocationViewController(QWidget *parent = nullptr);
    // Services left null are the program's.
    explicit LocationViewController(const Services &services, QWidget *parent = nullptr);
    ~LocationViewController() override;

    // The colour of the picker's top and bottom edges, where a popover's arrow meets it: the header's
    // white over the map, as near the white of the rows below.
    static QColor edgeColor();

    // The host; it must outlive the picker or unset itself.
    LocationViewControllerDelegate *delegate() const { return m_delegate; }
    void setDelegate(LocationViewControllerDelegate *delegate) { m_delegate = delegate; }
    double assignedLatitude() const { return m_assignedLatitude; }
    void setAssignedLatitude(double latitude) { m_assignedLatitude = latitude; }
    double assignedLongitude() const { return m_assignedLongitude; }
    void setAssignedLongitude(double longitude) { m_assignedLongitude = longitude; }

    // Sets up the header, the map and the fixed rows; runs when the picker is shown.
    void viewWillAppear();
    // The search field's action (Enter, or clearing the field).
    void searchAction();

    MapView *mapView() const { return m_mapView; }
    LocationCollectionView *collectionView() const { return m_collectionView; }
    QLineEdit *searchTextField() const { return m_searchTextField; }
    LocationHeaderViewController *locationHeaderViewController() const { return m_locationHeaderViewController; }
    const QList<std::shared_ptr<LocationRow>> &locationRows() const { return m_locationRows; }
    bool isSearching() const { return m_mapSearch != 0; }

    // The row's styled text: bold, with the first occurrence of the argument regular.
    static AttributedString styledDescription(const QString &format, const QString &argument);

    // Rows.
    void addAssignedRow(double latitude, double longitude);
    void addCurrentRow(double latitude, double longitude);
    void addRemoveRow();
    void addSeparatorRow();
    // Says that the search found nothing, or that it could not be made.
    void addNoResultsRow(bool searchFailed);
    void removeSearchRows();
    void updateAssignedRow(const Placemark &placemark);
    void updateCurrentRow(const Placemark &placemark);
    void updateSearchResultRow(const std::shared_ptr<LocationRow> &row, const Placemark &placemark);

    // LocationCollectionViewDelegate
    int collectionViewNumberOfItems(LocationCollectionView *collectionView) override;
    LocationCollectionViewItem *collectionViewItemForIndex(LocationCollectionView *collectionView, int index) override;
    QList<int> collectionViewShouldSelectItems(LocationCollectionView *collectionView,
                                               const QList<int> &proposed) override;
    void collectionViewDidSelectItems(LocationCollectionView *collectionView, const QList<int> &items) override;

    QSize sizeHint() const override { return { 360, 520 }; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void viewDidLoad();
    void performLocationSearch();
    void locationSearchCompleted(const std::optional<QList<MapItem>> &items);
    void mapViewAnnotationDragStateChanged(int annotation, MapView::DragState newState, MapView::DragState oldState);
    void mapViewDidUpdateUserLocation(const QGeoCoordinate &coordinate);
    void placemarkFoundObserver(const Notification &notification);

    void appendRow(std::shared_ptr<LocationRow> row);
    std::shared_ptr<LocationRow> firstRow(LocationType type) const;
    void updateRow(const std::shared_ptr<LocationRow> &row, const Placemark &placemark);
    // The recorded selection, as far as it still names the rows it named.
    QList<int> lastUserSelection() const;
    void recordSelection(const QList<int> &selection);
    void showInHeader(const LocationRow &row);
    void placeHeader();
    void reportLocation(double latitude, double longitude);
    GeocoderGuru &geocoder() const;

    Services m_services;
    MapView *m_mapView;
    LocationCollectionView *m_collectionView;
    QLineEdit *m_searchTextField;
    QList<std::shared_ptr<LocationRow>> m_locationRows;
    quint64 m_mapSearch = 0;
    std::optional<QList<std::pair<int, std::weak_ptr<LocationRow>>>> m_lastUserSelectionIndexPaths;
    LocationHeaderViewController *m_locationHeaderViewController = nullptr;
    LocationViewControllerDelegate *m_delegate = nullptr;
    double m_assignedLatitude = 0;
    double m_assignedLongitude = 0;
    // The places the rows show: named before places no view shows, and kept through an outage.
    GeocoderGuru::ShownPlace m_assignedPlace;
    GeocoderGuru::ShownPlace m_currentPlace;
    GeocoderGuru::ShownPlace m_movedPinPlace;
};
