// SPDX-License-Identifier: MIT
#include "location/widgets/LocationViewController.h"

#include "location/GeocoderGuru.h"
#include "location/LocationGuru.h"
#include "location/MapTileLoader.h"
#include "location/NominatimClient.h"
#include "location/widgets/LocationCollectionView.h"
#include "location/widgets/LocationCollectionViewItem.h"
#include "location/widgets/LocationHeaderView.h"
#include "location/widgets/LocationHeaderViewController.h"
#include "location/widgets/LocationStoryboard.h"
#include "location/widgets/LocationTextField.h"
#include "location/widgets/LocationView.h"
#include "location/widgets/LocationViewControllerDelegate.h"
#include "platform/LocalizedStrings.h"
#include "platform/NotificationCenter.h"
#include "shared/PlatformExtensions.h"
#include "shared/StandardColors.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The one string table for every localized text in this file.
const QString table = QStringLiteral("Location");

QString text(const char *key, const char *defaultText)
{
    return localizedString(table, QLatin1String(key), QString::fromUtf8(defaultText));
}

QString assignedFormat()
{
    // "%@" is the placeholder that styledDescription replaces with the row's name or address.
    return text("assigned-location.format", "Original location: %@");
}

QString currentFormat()
{
    return text("current-location.format", "Current location: %@");
}

bool bothNonZero(double latitude, double longitude)
{
    // A coordinate on the equator or the prime meridian, such as (0, 10.5), counts as no location
    // just as (0, 0) does.
    return latitude != 0 && longitude != 0;
}

}

QColor LocationViewController::edgeColor()
{
    return LocationHeaderView::bandColorOver(MapView::groundColor());
}

// An empty Services, so the other constructor fills in every shared service.
LocationViewController::LocationViewController(QWidget *parent)
    : LocationViewController(Services {}, parent)
{
}

LocationViewController::LocationViewController(const Services &services, QWidget *parent)
    : PopoverContentView(parent)
    , m_services(services)
    , m_mapView(new MapView(this))
    , m_collectionView(new LocationCollectionView(this))
    , m_searchTextField(new QLineEdit(this))
{
    // Only null entries are filled; the geocoder is left as given and geocoder() picks the shared
    // one on each call.
    if (!m_services.location)
        m_services.location = &LocationGuru::shared();
    if (!m_services.search)
        m_services.search = &NominatimClient::shared();
    if (!m_services.tiles)
        m_services.tiles = &MapTileLoader::shared();

    setAccessibleName(tr("Location"));
    m_mapView->setTileLoader(m_services.tiles);
    m_mapView->setLocationService(m_services.location);
    m_mapView->setMinimumSize(320, 220);
    // The header floats over the map outside the layout, so the picker watches the map's resizes
    // and moves to keep the header on it.
    m_mapView->installEventFilter(this);
    m_searchTextField->setPlaceholderText(tr("Search"));
    m_searchTextField->setAccessibleName(tr("Search for a place"));
    m_searchTextField->setClearButtonEnabled(true);
    m_collectionView->setDelegate(this);
    m_collectionView->setMinimumHeight(150);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Stretch 3 against 2: the map gets three fifths of the spare height and the list two fifths;
    // the search row keeps its own height.
    layout->addWidget(m_mapView, 3);
    auto *searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(8, 6, 8, 6);
    searchRow->addWidget(m_searchTextField);
    layout->addLayout(searchRow);
    layout->addWidget(m_collectionView, 2);

    // The search runs on Enter only (the service forbids search-as-you-type); clearing the field
    // brings the list back.
    connect(m_searchTextField, &QLineEdit::returnPressed, this, &LocationViewController::searchAction);
    // Any edit that leaves the field empty, the clear button included, brings the fixed rows back;
    // typing anything else starts no search.
    connect(m_searchTextField, &QLineEdit::textChanged, this, [this](const QString &query) {
        if (query.isEmpty())
            searchAction();
    });
    connect(m_mapView, &MapView::annotationDragStateChanged, this,
            &LocationViewController::mapViewAnnotationDragStateChanged);
    connect(m_mapView, &MapView::userLocationUpdated, this, &LocationViewController::mapViewDidUpdateUserLocation);
    // The notification observer is set up once per picker here; the rows wait for viewWillAppear.
    viewDidLoad();
}

LocationViewController::~LocationViewController()
{
    // A search still out never completes into a picker that is gone.
    if (m_mapSearch)
        m_services.search->cancelSearch(m_mapSearch);
    // Unregistering here stops a late PlacemarkFound notification from reaching
    // placemarkFoundObserver once the picker is being torn down.
    NotificationCenter::defaultCenter().removeObserver(this);
    // The collection view is a child that outlives this destructor body; clearing its delegate
    // stops it calling back into a picker that is half gone.
    m_collectionView->setDelegate(nullptr);
}

void LocationViewController::viewDidLoad()
{
    NotificationCenter::defaultCenter().addObserver(this, GeocoderGuruNotifications::PlacemarkFound,
                                                    [this](const Notification &notification) {
                                                        placemarkFoundObserver(notification);
                                                    });
}

GeocoderGuru &LocationViewController::geocoder() const
{
    // A null geocoder service means the shared geocoder.
    return m_services.geocoder ? *m_services.geocoder : GeocoderGuru::shared();
}

void LocationViewController::showEvent(QShowEvent *event)
{
    PopoverContentView::showEvent(event);
    // Spontaneous show events come from the window system; only the application's own showing sets
    // up the picker, since viewWillAppear appends the fixed rows each time it runs.
    if (!event->spontaneous())
        viewWillAppear();
}

void LocationViewController::viewWillAppear()
{
    if (QWidget *host = window()) {
        host->setPalette(StandardColors::lightPalette());
        setPalette(StandardColors::lightPalette());
    }
    // Nothing happens outside a popover: the view has no background there.
    specifyBackgroundColor(StandardColors::gray90());

    // The header is made once; later showings reuse it.
    if (!m_locationHeaderViewController) {
        QObject *made = LocationStoryboard::instantiateController(LocationStoryboard::LocationHeader,
                                                                  LocationHeaderViewController::StoryboardIdentifier);
        // When the storyboard yields another type, the object is deleted and the picker goes on
        // without a header; placeHeader and showInHeader then do nothing.
        if (auto *header = qobject_cast<LocationHeaderViewController *>(made)) {
            header->setParent(this);
            m_locationHeaderViewController = header;
            // Placed before it is shown, so it appears at once over the top of the map.
            placeHeader();
            header->raise();
            header->show();
        } else {
            delete made;
        }
    }

    const QGeoCoordinate current = m_services.location->currentCoordinate();
    const double assignedLatitude = m_assignedLatitude;
    const double assignedLongitude = m_assignedLongitude;
    const bool hasAssigned = bothNonZero(assignedLatitude, assignedLongitude);

    // Centre, traced: an assigned (48.2, 16.4) is used as it is; an assigned (0, 0) with a current
    // (52.5, 13.4) uses the current one; both at (0, 0) falls back to the default coordinate.
    QGeoCoordinate center(assignedLatitude, assignedLongitude);
    if (assignedLatitude == 0 && assignedLongitude == 0 && bothNonZero(current.latitude(), current.longitude()))
        center = current;
    if (center.latitude() == 0 && center.longitude() == 0)
        center = QGeoCoordinate(defaultLatitude, defaultLongitude);
    // A square region, regionDistance metres each way, animated.
    m_mapView->setRegion(MapRegion::makeWithDistance(center, regionDistance, regionDistance), true);
    m_mapView->setShowsUserLocation(true);

    if (hasAssigned)
        m_mapView->addAnnotation(QGeoCoordinate(assignedLatitude, assignedLongitude));

    // The assigned row always comes first, reading "No location specified" when there is none, so
    // the list starts Assigned, Current, Remove at indexes 0, 1 and 2.
    if (hasAssigned)
        addAssignedRow(assignedLatitude, assignedLongitude);
    else
        addAssignedRow(0, 0);
    // The current row is added even at (0, 0); it reads "Unavailable" until a placemark renames
    // it.
    addCurrentRow(current.latitude(), current.longitude());
    addRemoveRow();

    if (hasAssigned) {
        // When show() yields a placemark the row is renamed now; with none, it keeps its text
        // until a PlacemarkFound notification near its coordinate arrives.
        if (const auto placemark
            = m_assignedPlace.show(geocoder(), QGeoCoordinate(assignedLatitude, assignedLongitude)))
            updateAssignedRow(*placemark);
    }
    if (bothNonZero(current.latitude(), current.longitude())) {
        if (const auto placemark = m_currentPlace.show(geocoder(), current))
            updateCurrentRow(*placemark);
    }

    // Row 0, the assigned row, starts selected, and the selection is recorded so that clearing a
    // search can fall back to it.
    m_collectionView->selectItems({ 0 }, LocationCollectionView::ScrollPosition::Top);
    recordSelection(m_collectionView->selectionIndexes());
    if (!m_locationRows.isEmpty())
        showInHeader(*m_locationRows.first());

    // The keyboard starts in the search field, which shows its focus: a place typed at once is
    // searched for. A popover hands the focus on to it as it opens.
    m_searchTextField->setFocus(Qt::PopupFocusReason);
}

void LocationViewController::placeHeader()
{
    if (m_locationHeaderViewController) {
        const QRect map = m_mapView->geometry();
        // Map and header are both the picker's children, so the map's geometry places the header
        // directly: full map width, headerHeight (70 px) tall, at the map's top.
        m_locationHeaderViewController->setGeometry(map.x(), map.y(), map.width(), headerHeight);
    }
}

bool LocationViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_mapView && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeHeader();
    // The event is only watched, never consumed here.
    return PopoverContentView::eventFilter(watched, event);
}

void LocationViewController::searchAction()
{
    performLocationSearch();
}

void LocationViewController::performLocationSearch()
{
    const QString query = m_searchTextField->text();
    // An empty query runs no search: it takes the search rows away.
    if (query.isEmpty()) {
        const QList<int> recorded = lastUserSelection();
        // lastUserSelection keeps only indexes that still name their recorded rows, so each index
        // here is in range.
        const bool searchResultWasSelected = std::any_of(recorded.begin(), recorded.end(), [this](int index) {
            return m_locationRows[index]->type == LocationType::SearchResult;
        });
        removeSearchRows();
        // The selection moves to row 0 only when it was on a search row that has just gone; a
        // selection on a fixed row stays where it is.
        if (searchResultWasSelected) {
            m_collectionView->selectItems({ 0 }, LocationCollectionView::ScrollPosition::Top);
            recordSelection(m_collectionView->selectionIndexes());
        }
        return;
    }

    // One search at a time: the earlier one is cancelled, so its results can't land after a newer
    // query's.
    if (m_mapSearch) {
        m_services.search->cancelSearch(m_mapSearch);
        m_mapSearch = 0;
    }
    // If the picker is destroyed before the reply, the guarded pointer is null and the callback
    // does nothing.
    QPointer<LocationViewController> picker(this);
    m_mapSearch = m_services.search->search(query, m_mapView->region(),
                                            [picker](const std::optional<QList<MapItem>> &items) {
                                                if (picker)
                                                    picker->locationSearchCompleted(items);
                                            });
}

void LocationViewController::locationSearchCompleted(const std::optional<QList<MapItem>> &items)
{
    // Cleared first, so isSearching() is false from here on.
    m_mapSearch = 0;
    removeSearchRows();
    // The new result rows start with no moved pin of their own.
    m_movedPinPlace.clear();
    addSeparatorRow();
    // A null result means the search failed; an empty list means it found nothing. Either way the
    // separator and this row stay as the answer.
    addNoResultsRow(!items);
    if (!items || items->isEmpty())
        return;

    // With results, the separator and the no-results row just added are taken away again and
    // replaced by a separator and one row per item.
    removeSearchRows();
    addSeparatorRow();
    for (const MapItem &item : *items) {
        auto row = std::make_shared<LocationRow>();
        row->type = LocationType::SearchResult;
        row->name = item.name;
        row->address = item.placemark.addressDictionary
            ? GeocoderGuru::addressFromAddressDictionary(*item.placemark.addressDictionary)
            : QString();
        // For example, name "Café" and address "Main St 1" give "Café, Main St 1"; with one part
        // empty the other stands alone, and with both empty the description is empty.
        if (!row->name.isEmpty() && !row->address.isEmpty())
            row->description = row->name + QLatin1String(", ") + row->address;
        else
            row->description = row->name.isEmpty() ? row->address : row->name;
        row->latitude = item.placemark.location.latitude();
        row->longitude = item.placemark.location.longitude();
        appendRow(row);
    }
}

AttributedString LocationViewController::styledDescription(const QString &format, const QString &argument)
{
    QString whole = format;
    whole.replace(QLatin1String("%@"), argument);
    // One point below the application font, but never under 8: a 10 pt font gives 9, a 8.5 pt font
    // gives 8.
    const qreal size = std::max(8.0, QApplication::font().pointSizeF() - 1);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setFontPointSize(size);
    bold.setProperty(AttributedString::TruncationMode, int(Qt::ElideRight));
    AttributedString styled(whole, bold);
    // Traced: format "Current location: %@" with "Unavailable" gives "Current location:
    // Unavailable"; at is 18, so the 11 characters from 18 are regular and the rest stays bold. An
    // empty argument leaves the whole text bold.
    const qsizetype at = argument.isEmpty() ? -1 : whole.indexOf(argument);
    if (at >= 0)
        styled.addAttribute(QTextFormat::FontWeight, int(QFont::Normal), at, argument.size());
    return styled;
}

void LocationViewController::appendRow(std::shared_ptr<LocationRow> row)
{
    m_locationRows.append(std::move(row));
    // The row is appended before the view is told, so when it asks for the count and the item it
    // finds the row at the last index.
    m_collectionView->insertItems({ int(m_locationRows.size()) - 1 });
}

void LocationViewController::addAssignedRow(double latitude, double longitude)
{
    auto row = std::make_shared<LocationRow>();
    row->type = LocationType::Assigned;
    // Only (0, 0) reads as no location here; any other pair is shown as a coordinate string.
    row->name = latitude == 0 && longitude == 0 ? text("no-location.description", "No location specified")
                                                : coordinateString(latitude, longitude);
    row->descriptionWithStyle = styledDescription(assignedFormat(), row->name);
    row->latitude = latitude;
    row->longitude = longitude;
    appendRow(row);
}

void LocationViewController::addCurrentRow(double latitude, double longitude)
{
    auto row = std::make_shared<LocationRow>();
    row->type = LocationType::Current;
    // The current row starts as "Unavailable" whatever its coordinate; updateRow later replaces
    // the name.
    row->name = text("location-unavailable.description", "Unavailable");
    row->descriptionWithStyle = styledDescription(currentFormat(), row->name);
    row->latitude = latitude;
    row->longitude = longitude;
    appendRow(row);
}

void LocationViewController::addRemoveRow()
{
    auto row = std::make_shared<LocationRow>();
    row->type = LocationType::Remove;
    row->name = text("location-removed.name", "The location has been removed");
    // With an empty argument the "%@" simply disappears from the text, which stays bold
    // throughout.
    row->descriptionWithStyle = styledDescription(text("remove-location.format", "Remove location %@"), QString());
    appendRow(row);
}

void LocationViewController::addSeparatorRow()
{
    auto row = std::make_shared<LocationRow>();
    row->type = LocationType::Separator;
    appendRow(row);
}

void LocationViewController::addNoResultsRow(bool searchFailed)
{
    auto row = std::make_shared<LocationRow>();
    row->type = LocationType::NoResults;
    row->description = searchFailed ? text("search-failed.description", "The search could not be made")
                                    : text("no-search-results.description", "No search results");
    appendRow(row);
}

void LocationViewController::removeSearchRows()
{
    // Walking backwards means a removal never shifts an index still to be visited; each removal is
    // passed to the view at once so its count keeps matching the list.
    for (int index = int(m_locationRows.size()) - 1; index >= 0; --index) {
        const LocationType type = m_locationRows[index]->type;
        if (type == LocationType::SearchResult || type == LocationType::Separator || type == LocationType::NoResults) {
            m_locationRows.removeAt(index);
            m_collectionView->deleteItems({ index });
        }
    }
}

std::shared_ptr<LocationRow> LocationViewController::firstRow(LocationType type) const
{
    for (const auto &row : m_locationRows) {
        if (row->type == type)
            return row;
    }
    return nullptr;
}

void LocationViewController::updateAssignedRow(const Placemark &placemark)
{
    updateRow(firstRow(LocationType::Assigned), placemark);
}

void LocationViewController::updateCurrentRow(const Placemark &placemark)
{
    updateRow(firstRow(LocationType::Current), placemark);
}

void LocationViewController::updateSearchResultRow(const std::shared_ptr<LocationRow> &row, const Placemark &placemark)
{
    updateRow(row, placemark);
}

void LocationViewController::updateRow(const std::shared_ptr<LocationRow> &row, const Placemark &placemark)
{
    // A null row, or one no longer in the list, such as a search result already removed, is
    // ignored.
    const int index = row ? int(m_locationRows.indexOf(row)) : -1;
    if (index < 0)
        return;
    row->name = GeocoderGuru::nameForPlacemark(placemark);
    row->address = GeocoderGuru::addressForPlacemark(placemark);
    // The description uses the second part of the title-and-address pair, while name and address
    // for the header come from their own calls.
    const QString address = GeocoderGuru::titleAndAddressForPlacemark(placemark).second;
    switch (row->type) {
    case LocationType::Assigned:
        row->descriptionWithStyle = styledDescription(assignedFormat(), address);
        break;
    case LocationType::Current:
        row->descriptionWithStyle = styledDescription(currentFormat(), address);
        break;
    // Search results keep plain text, so only their description changes.
    case LocationType::SearchResult:
        row->description = address;
        break;
    default:
        break;
    }
    // The selection is read before the reload, restored after it and recorded again, so the
    // renamed row stays selected.
    const QList<int> selection = m_collectionView->selectionIndexes();
    m_collectionView->reloadItems({ index });
    m_collectionView->selectItems(selection);
    recordSelection(selection);
    // The header follows only when the renamed row is the first selected one.
    if (!selection.isEmpty() && selection.first() == index)
        showInHeader(*row);
}

void LocationViewController::placemarkFoundObserver(const Notification &notification)
{
    const QVariant placemarkValue = notification.userInfo.value(GeocoderGuruUserInfoKeys::Placemark);
    const QVariant locationValue = notification.userInfo.value(GeocoderGuruUserInfoKeys::Location);
    // A notification lacking either value, or with a location of another type, is ignored.
    if (!placemarkValue.canConvert<Placemark>() || locationValue.typeId() != qMetaTypeId<QGeoCoordinate>())
        return;
    const Placemark placemark = placemarkValue.value<Placemark>();
    const QGeoCoordinate location = locationValue.value<QGeoCoordinate>();
    if (!location.isValid())
        return;
    // Strictly nearer than the geocoder's match distance.
    const auto liesAt = [&location](const LocationRow &row) {
        return location.distanceTo(QGeoCoordinate(row.latitude, row.longitude)) < GeocoderGuruConstants::matchDistance;
    };
    // Fixed rows with no place, one coordinate being zero, are never matched.
    if (const auto assigned = firstRow(LocationType::Assigned);
        assigned && bothNonZero(assigned->latitude, assigned->longitude) && liesAt(*assigned))
        updateAssignedRow(placemark);
    if (const auto current = firstRow(LocationType::Current);
        current && bothNonZero(current->latitude, current->longitude) && liesAt(*current))
        updateCurrentRow(placemark);
    // The loop runs over a copy of the list; the rows are shared, so updates still reach the real
    // ones.
    const auto rows = m_locationRows;
    for (const auto &row : rows) {
        // Only search rows whose pin was dragged are renamed; the others keep their result text.
        if (row->type == LocationType::SearchResult && row->pinManuallyMoved && liesAt(*row))
            updateSearchResultRow(row, placemark);
    }
}

int LocationViewController::collectionViewNumberOfItems(LocationCollectionView *collectionView)
{
    // Any other collection view is told it has no items.
    return collectionView == m_collectionView ? int(m_locationRows.size()) : 0;
}

LocationCollectionViewItem *LocationViewController::collectionViewItemForIndex(LocationCollectionView *collectionView,
                                                                               int index)
{
    // An item is always returned: an empty one for another view or an index out of range.
    auto *item = new LocationCollectionViewItem;
    if (collectionView != m_collectionView || index < 0 || index >= m_locationRows.size())
        return item;
    const auto &row = m_locationRows[index];
    item->setRepresentedObject(row);
    LocationView *view = item->view();
    // Fixed rows carry styled text; search results, separators and the no-results row show plain
    // text.
    if (row->descriptionWithStyle)
        view->descriptionTextField()->setAttributedStringValue(*row->descriptionWithStyle);
    else
        view->descriptionTextField()->setStringValue(row->description);
    // The accessible name is the plain text, whether the row is styled or not.
    view->setAccessibleName(view->descriptionTextField()->stringValue());
    view->setIsSeparator(row->type == LocationType::Separator);
    return item;
}

QList<int> LocationViewController::collectionViewShouldSelectItems(LocationCollectionView *collectionView,
                                                                   const QList<int> &proposed)
{
    if (collectionView != m_collectionView)
        return proposed;
    QList<int> allowed;
    for (int index : proposed) {
        if (index < 0 || index >= m_locationRows.size())
            continue;
        const LocationType type = m_locationRows[index]->type;
        if (type != LocationType::Separator && type != LocationType::NoResults)
            allowed.append(index);
    }
    // When nothing proposed may be selected, such as a click on the separator, the recorded
    // selection stays instead; before any is recorded, the result is empty.
    if (allowed.isEmpty() && m_lastUserSelectionIndexPaths)
        return lastUserSelection();
    return allowed;
}

void LocationViewController::collectionViewDidSelectItems(LocationCollectionView *collectionView,
                                                          const QList<int> &items)
{
    if (collectionView != m_collectionView || items.isEmpty())
        return;
    // Only the first selected row drives the header, the map and the delegate.
    const int index = items.first();
    if (index < 0 || index >= m_locationRows.size())
        return;
    const auto row = m_locationRows[index];
    showInHeader(*row);
    // Every chosen row is reported, the Remove row included, with its own coordinate.
    reportLocation(row->latitude, row->longitude);
    // All pins go; a new one is placed only when both coordinates are non-zero, so the Remove and
    // no-location rows leave the map without a pin.
    m_mapView->removeAllAnnotations();
    if (bothNonZero(row->latitude, row->longitude)) {
        m_mapView->addAnnotation(QGeoCoordinate(row->latitude, row->longitude));
        m_mapView->setCenterCoordinate(QGeoCoordinate(row->latitude, row->longitude), true);
    }
    recordSelection(items);
}

void LocationViewController::mapViewAnnotationDragStateChanged(int annotation, MapView::DragState newState,
                                                               MapView::DragState)
{
    // Only the end of a drag counts; the earlier states change nothing.
    if (newState != MapView::DragState::Ending)
        return;
    const QList<int> selection = m_collectionView->selectionIndexes();
    // The drag applies to the first selected row.
    if (selection.isEmpty() || selection.first() >= m_locationRows.size())
        return;
    const QList<QGeoCoordinate> annotations = m_mapView->annotations();
    if (annotation < 0 || annotation >= annotations.size())
        return;
    const auto row = m_locationRows[selection.first()];
    const QGeoCoordinate coordinate = annotations[annotation];
    // The mark lets placemarkFoundObserver rename this search row later.
    row->pinManuallyMoved = true;
    row->latitude = coordinate.latitude();
    row->longitude = coordinate.longitude();
    // The assigned and current rows each have their own ShownPlace; every search result shares
    // m_movedPinPlace.
    GeocoderGuru::ShownPlace &shown = row->type == LocationType::Assigned ? m_assignedPlace
        : row->type == LocationType::Current                              ? m_currentPlace
                                                                          : m_movedPinPlace;
    if (const auto placemark = shown.show(geocoder(), coordinate)) {
        switch (row->type) {
        case LocationType::Assigned:
            updateAssignedRow(*placemark);
            break;
        case LocationType::Current:
            updateCurrentRow(*placemark);
            break;
        case LocationType::SearchResult:
            updateSearchResultRow(row, *placemark);
            break;
        default:
            break;
        }
    }
    // The new coordinate is reported whether or not a placemark came back.
    reportLocation(coordinate.latitude(), coordinate.longitude());
}

void LocationViewController::mapViewDidUpdateUserLocation(const QGeoCoordinate &coordinate)
{
    // Invalid fixes are ignored.
    if (!coordinate.isValid())
        return;
    const auto current = firstRow(LocationType::Current);
    if (!current)
        return;
    // The coordinate is stored even with no placemark yet, so a later notification near it still
    // matches the row.
    current->latitude = coordinate.latitude();
    current->longitude = coordinate.longitude();
    if (const auto placemark = m_currentPlace.show(geocoder(), coordinate))
        updateCurrentRow(*placemark);
}

QList<int> LocationViewController::lastUserSelection() const
{
    QList<int> selection;
    if (!m_lastUserSelectionIndexPaths)
        return selection;
    // An entry is kept only while its row lives and sits at the same index: after
    // removeSearchRows, a recorded (4, result) drops out.
    for (const auto &[index, row] : *m_lastUserSelectionIndexPaths) {
        const auto named = row.lock();
        if (named && index >= 0 && index < m_locationRows.size() && m_locationRows[index] == named)
            selection.append(index);
    }
    return selection;
}

void LocationViewController::recordSelection(const QList<int> &selection)
{
    // Weak pointers, so a recorded selection never keeps a removed row alive.
    QList<std::pair<int, std::weak_ptr<LocationRow>>> recorded;
    for (int index : selection) {
        if (index >= 0 && index < m_locationRows.size())
            recorded.append({ index, m_locationRows[index] });
    }
    // Even an empty selection sets the optional, marking that one has been recorded.
    m_lastUserSelectionIndexPaths = recorded;
}

void LocationViewController::showInHeader(const LocationRow &row)
{
    if (!m_locationHeaderViewController)
        return;
    m_locationHeaderViewController->specifyLocationName(row.name);
    m_locationHeaderViewController->specifyAddress(row.address);
}

void LocationViewController::reportLocation(double latitude, double longitude)
{
    // With no delegate the change goes nowhere.
    if (m_delegate)
        m_delegate->locationViewControllerChangedToLocation(this, QGeoCoordinate(latitude, longitude));
}
