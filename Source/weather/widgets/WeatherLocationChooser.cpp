// SPDX-License-Identifier: MIT
#include "weather/widgets/WeatherLocationChooser.h"

#include "library/StringExtensions.h"
#include "location/GeocoderGuru.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "weather/VLWeather.h"
#include "weather/widgets/VLWeatherPopover.h"
#include "weather/widgets/WeatherPopoverKit.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QtDebug>

#include <algorithm>

using Kit = WeatherPopoverKit;

// The chooser is parented to the popover, so Qt deletes it with the popover; both timers are
// parented to the chooser and are deleted with it.
WeatherLocationChooser::WeatherLocationChooser(VLWeather &weather, VLWeatherPopover &popover, QWidget *container)
    : QObject(&popover)
    , m_weather(weather)
    , m_popover(popover)
    , m_locationTimeout(new ClockTimer(this))
    , m_namingTimeout(new ClockTimer(this))
{
    // Every other method reaches the widgets made here, so both views are built before anything
    // else is set up.
    buildViews(container);
    m_namingTimeout->setSingleShot(true);
    // When naming the current location takes too long, bumping m_naming turns any later geocoder
    // answer stale so it is dropped; the user sees the coordinate line and the unreachable note,
    // because currentLocationNamed gets no placemark but an error.
    connect(m_namingTimeout, &ClockTimer::timeout, this, [this] {
        ++m_naming;
        currentLocationNamed(std::nullopt, GeocoderGuru::ServiceUnreachableError);
    });
}

// A place search still running is cancelled and location updates are stopped, so neither keeps
// working for a chooser that is gone.
WeatherLocationChooser::~WeatherLocationChooser()
{
    if (m_search)
        NominatimClient::shared().cancelSearch(*m_search);
    if (m_locationManager)
        m_locationManager->stopUpdates();
}

void WeatherLocationChooser::buildViews(QWidget *container)
{
    // One builder makes both views: the location view when results is false and the results view
    // when it is true. Only the results view gets the list and the Use button, and each view's
    // widgets go into its own set of members.
    const auto build = [this, container](bool results) {
        auto *view = new QWidget(container);
        view->setObjectName(results ? QStringLiteral("locationResultsView") : QStringLiteral("locationView"));
        auto *layout = new QVBoxLayout(view);
        layout->setContentsMargins(14, 12, 14, 12);
        auto *intro = Kit::label(view, QString());
        intro->setText(tr("Show the weather of:"));
        layout->addWidget(intro);
        auto *group = new QButtonGroup(view);
        auto *current = new QRadioButton(tr("My current location"), view);
        auto *fixed = new QRadioButton(tr("This place:"), view);
        // The button ids are the radio rows: 0 is the current location and 1 a fixed place, so
        // checkedId() == 1 means a fixed place throughout the class.
        group->addButton(current, 0);
        group->addButton(fixed, 1);
        layout->addWidget(current);
        auto *searchRow = new QHBoxLayout;
        auto *field = new QLineEdit(view);
        field->setPlaceholderText(tr("City, address or place"));
        field->setAccessibleName(tr("Place to search for"));
        // The field starts disabled because the current location is the default choice; the event
        // filter turns a press on the disabled field into choosing the place radio.
        field->setEnabled(false);
        field->installEventFilter(this);
        auto *find = new QPushButton(tr("Find"), view);
        find->setAutoDefault(false);
        searchRow->addWidget(fixed);
        searchRow->addWidget(field, 1);
        searchRow->addWidget(find);
        layout->addLayout(searchRow);
        auto *progress = new QProgressBar(view);
        // A range of 0 to 0 makes the bar a busy indicator, since no amount of progress is known
        // while the location is found.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedHeight(6);
        progress->setAccessibleName(tr("Finding the current location"));
        QSizePolicy policy = progress->sizePolicy();
        // Keeping the size while hidden stops the view's height from changing each time the bar
        // shows or hides.
        policy.setRetainSizeWhenHidden(true);
        progress->setSizePolicy(policy);
        progress->hide();
        layout->addWidget(progress);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto *cancel = new QPushButton(tr("Cancel"), view);
        cancel->setAutoDefault(false);
        cancel->hide();
        buttons->addWidget(cancel);
        connect(cancel, &QPushButton::clicked, this, &WeatherLocationChooser::cancelRequested);
        // Group 1 is the location view and group 2 the results view, the numbering that
        // locationRadioButtonAction expects.
        connect(group, &QButtonGroup::idClicked, this, [this, results] { locationRadioButtonAction(results ? 2 : 1); });
        connect(field, &QLineEdit::returnPressed, this, &WeatherLocationChooser::search);
        connect(find, &QPushButton::clicked, this, &WeatherLocationChooser::search);
        if (results) {
            m_locationsTable = new QListWidget(view);
            m_locationsTable->setAccessibleName(tr("Places found"));
            m_locationsTable->setFixedHeight(120);
            layout->addWidget(m_locationsTable);
            m_useLocationButton = new QPushButton(tr("Use"), view);
            m_useLocationButton->setDefault(true);
            m_useLocationButton->setEnabled(false);
            buttons->addWidget(m_useLocationButton);
            connect(m_useLocationButton, &QPushButton::clicked, this, &WeatherLocationChooser::useSelected);
            connect(m_locationsTable, &QListWidget::currentRowChanged, this, &WeatherLocationChooser::updateUseButton);
            // Activating a row uses it only when Use is enabled, so message rows do nothing.
            connect(m_locationsTable, &QListWidget::itemActivated, this, [this] {
                if (m_useLocationButton->isEnabled())
                    useSelected();
            });
            m_locationsMatrix2 = group;
            m_searchField2 = field;
            m_progressIndicator2 = progress;
            m_locationCancelButton2 = cancel;
            m_locationResultsView = view;
        } else {
            m_locationsMatrix = group;
            m_searchField = field;
            m_progressIndicator = progress;
            m_locationCancelButton = cancel;
            m_locationView = view;
        }
        layout->addLayout(buttons);
        // Room for the cancel buttons, which only the sheet shows.
        view->setFixedSize(380, layout->sizeHint().height() + 36);
    };
    // The location view is built first and the results view second, both in the same container;
    // showContent picks which one the popover shows.
    build(false);
    build(true);
}

// View 0 picks the location view's group and any other value the results view's; a group that has
// not been built gives null.
QAbstractButton *WeatherLocationChooser::locationRadio(int view, int row) const
{
    QButtonGroup *group = view == 0 ? m_locationsMatrix : m_locationsMatrix2;
    return group ? group->button(row) : nullptr;
}

bool WeatherLocationChooser::eventFilter(QObject *watched, QEvent *event)
{
    // A click in the place field while the current location is chosen chooses the place instead.
    if (event->type() == QEvent::MouseButtonPress && (watched == m_searchField || watched == m_searchField2)
        && !static_cast<QWidget *>(watched)->isEnabled()) {
        // Clicking the place radio (row 1) lets its idClicked handler enable and focus the field;
        // returning true stops the press from going further.
        locationRadio(watched == m_searchField ? 0 : 1, 1)->click();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void WeatherLocationChooser::open()
{
    // The saved "WeatherFixedLocation" decides which radio is checked and whether the field can be
    // typed in.
    const bool fixed = m_weather.defaults().boolValue(QStringLiteral("WeatherFixedLocation"));
    // setChecked does not emit idClicked, so the field's enabled state is set here by hand.
    m_locationsMatrix->button(fixed ? 1 : 0)->setChecked(true);
    m_searchField->setEnabled(fixed);
    m_popover.showContent(m_locationView);
    if (fixed)
        m_searchField->setFocus();
}

void WeatherLocationChooser::openAsSheet()
{
    // The sheet form shows the cancel buttons in both views, since the results view may take the
    // location view's place.
    m_locationCancelButton->show();
    m_locationCancelButton2->show();
    m_locationsMatrix->button(m_weather.defaults().boolValue(QStringLiteral("WeatherFixedLocation")) ? 1 : 0)
        ->setChecked(true);
    // Unlike open(), the field's state comes from the group 1 action, which also focuses the field
    // whichever radio is checked.
    locationRadioButtonAction(1);
    m_popover.showContent(m_locationView);
}

// Bumping m_naming makes any geocoder answer still to come stale, so a late answer cannot fill the
// results after a stop.
void WeatherLocationChooser::stop()
{
    m_locationTimeout->stop();
    m_namingTimeout->stop();
    ++m_naming;
    if (m_locationManager)
        m_locationManager->stopUpdates();
}

void WeatherLocationChooser::locationRadioButtonAction(int group)
{
    // Group 1 is the location view and group 2 the results view; any other value does nothing.
    QButtonGroup *matrix = group == 1 ? m_locationsMatrix : group == 2 ? m_locationsMatrix2 : nullptr;
    QLineEdit *field = group == 1 ? m_searchField : group == 2 ? m_searchField2 : nullptr;
    if (!matrix || !field)
        return;
    field->setEnabled(matrix->checkedId() == 1);
    field->setFocus();
}

void WeatherLocationChooser::search()
{
    // The shown view decides which field is read. A disabled field means "My current location" is
    // chosen, so a location lookup runs instead of a search.
    const bool onLocationView = m_popover.contentView() == m_locationView;
    QLineEdit *field = onLocationView ? m_searchField : m_searchField2;
    if (!field->isEnabled()) {
        getCurrentLocation();
        // The results view's field is emptied because no place is being searched; the progress bar
        // stays up until a location or a failure comes.
        m_searchField2->clear();
        showProgressIndicator(true);
        return;
    }
    const QString query = field->text().trimmed();
    // An empty or all-space query does nothing: no search starts and the results stay as they
    // were.
    if (query.isEmpty())
        return;
    NominatimClient &client = NominatimClient::shared();
    // A search still running is cancelled before the new one starts.
    if (m_search)
        client.cancelSearch(*m_search);
    // The QPointer lets the callback tell whether the chooser was deleted before the answer came,
    // and return without touching its members.
    QPointer<WeatherLocationChooser> self(this);
    m_search = client.search(query, MapRegion(), [self](const std::optional<QList<MapItem>> &items) {
        if (!self)
            return;
        self->m_search.reset();
        // No list at all means the search failed, while an empty list means nothing matched;
        // reloadLocationsTable shows a different message for each.
        self->m_searchFailed = !items;
        QList<LocationResult> results;
        if (items) {
            // Every place found is usable, and its text is the weather service's address string
            // for its placemark.
            for (const MapItem &item : *items)
                results.append({ item.placemark, VLWeather::addressStringForPlacemark(item.placemark), true });
        } else {
            qWarning().noquote() << QStringLiteral("Geocoder failed with error: %1")
                                        .arg(QStringLiteral("the place search failed"));
        }
        self->m_locationsArray = results;
        // The switch copies the field text and radio only when coming from the location view; on
        // the results view the table is refilled in place.
        self->switchToLocationResultsView();
        self->reloadLocationsTable();
        // Focus goes to the field when there is nothing to pick; otherwise it goes to the list, so
        // the arrow keys and Enter work at once.
        if (results.isEmpty())
            self->m_searchField2->setFocus();
        else
            self->m_locationsTable->setFocus();
    });
}

void WeatherLocationChooser::getCurrentLocation()
{
    // The location source is made once, at kilometre accuracy, and kept; later calls reuse it and
    // only restart its updates.
    if (!m_locationManager) {
        m_locationManager = LocationSource::create(LocationSource::Accuracy::Kilometre);
        if (m_locationManager) {
            connect(m_locationManager.get(), &LocationSource::locationsUpdated, this,
                    &WeatherLocationChooser::locationsUpdated);
            connect(m_locationManager.get(), &LocationSource::failed, this, &WeatherLocationChooser::locationFailed);
        }
    }
    if (!m_locationManager) {
        // No location service on this computer: say so at once.
        QMetaObject::invokeMethod(this, &WeatherLocationChooser::currentLocationNotFound, Qt::QueuedConnection);
        return;
    }
    m_locationTimeout->setSingleShot(true);
    // The previous timeout connection is dropped before a new one is made, so one timeout runs the
    // handler once and not once for each earlier call.
    disconnect(m_locationTimeout, nullptr, this, nullptr);
    connect(m_locationTimeout, &ClockTimer::timeout, this, [this] {
        m_locationManager->stopUpdates();
        currentLocationNotFound();
    });
    // With no fix after locationTimeout (30 s), updates stop and "Couldn't find current location"
    // is shown.
    m_locationTimeout->start(locationTimeout);
    m_locationManager->startUpdates();
}

void WeatherLocationChooser::locationsUpdated(const QList<QGeoPositionInfo> &locations)
{
    // An empty batch is ignored and the timeout keeps running.
    if (locations.isEmpty())
        return;
    m_locationTimeout->stop();
    // The batch's last position is used, and updates stop after the first batch that is not empty.
    const QGeoCoordinate location = locations.last().coordinate();
    m_newLatitude = location.latitude();
    m_newLongitude = location.longitude();
    m_locationManager->stopUpdates();
    // The weather service's geocoder: a place it named before is not asked again. Someone waits on this
    // answer: it is asked before other places, comes within one request's limit, and during an outage
    // the service is said to be unreachable at once.
    const quint64 naming = ++m_naming;
    // The timer and the answer race. The timer's handler bumps m_naming so the answer is dropped,
    // and an answer that comes first stops the timer, so the results are filled once for each
    // naming.
    m_namingTimeout->start(namingTimeout);
    m_weather.geocoder().lookUpPlacemarkNow(
        location, this, [this, naming](const std::optional<Placemark> &placemark, const std::optional<QString> &error) {
            // An answer for an earlier naming, or one that comes after stop() or the timeout, no
            // longer matches m_naming and is dropped.
            if (naming != m_naming)
                return;
            m_namingTimeout->stop();
            currentLocationNamed(placemark, error);
        });
}

void WeatherLocationChooser::currentLocationNamed(
    const std::optional<Placemark> &placemark, const std::optional<QString> &error)
{
    if (error)
        qWarning().noquote() << QStringLiteral("Geocoder failed with error: %1").arg(*error);
    QList<LocationResult> results;
    if (placemark) {
        results.append({ placemark, VLWeather::addressStringForPlacemark(*placemark), true });
    } else {
        // With no place name, the coordinate is shown instead. The localized text's "%.0f" marks
        // become "%@" so that fillFormat can put in Kit::number's whole degrees; a latitude of
        // 48.86 shows as 49.
        QString line = Kit::localized(QStringLiteral("Latitude: %.0f, longitude: %.0f"));
        line = StringExtensions::fillFormat(line.replace(QStringLiteral("%.0f"), QStringLiteral("%@")),
            { Kit::number(m_newLatitude), Kit::number(m_newLongitude) });
        // The coordinate line is usable: useSelected then takes m_newLatitude and m_newLongitude
        // with no name.
        results.append({ std::nullopt, line, true });
        // The unreachable note goes under the coordinate line and cannot be used.
        if (error)
            results.append(
                { std::nullopt, Kit::localized(QStringLiteral("The place service cannot be reached")), false });
    }
    m_locationsArray = results;
    // Cleared so that an empty list is never reported as a failed search after a location lookup.
    m_searchFailed = false;
    switchToLocationResultsView();
    reloadLocationsTable();
    showProgressIndicator(false);
}

void WeatherLocationChooser::locationFailed(LocationSource::Failure failure)
{
    // Transient failures are waited out; the location timeout still ends the wait if they keep
    // coming.
    if (failure == LocationSource::Failure::Transient)
        return;
    m_locationTimeout->stop();
    m_locationManager->stopUpdates();
    currentLocationNotFound();
}

void WeatherLocationChooser::currentLocationNotFound()
{
    // A single unusable row, so the list is not empty here and Use stays disabled.
    m_locationsArray = QList<LocationResult> {
        { std::nullopt, Kit::localized(QStringLiteral("Couldn't find current location")), false }
    };
    m_searchFailed = false;
    switchToLocationResultsView();
    reloadLocationsTable();
    showProgressIndicator(false);
}

void WeatherLocationChooser::switchToLocationResultsView()
{
    // Only the first switch copies state over; once the results view is shown this returns at once
    // and keeps what the user set there.
    if (m_popover.contentView() != m_locationView)
        return;
    m_searchField2->setText(m_searchField->text());
    const bool fixed = m_locationsMatrix->checkedId() == 1;
    m_searchField2->setEnabled(fixed);
    m_locationsMatrix2->button(fixed ? 1 : 0)->setChecked(true);
    // The bar's visibility is read before hiding it, so a running lookup's bar moves to the
    // results view instead of vanishing.
    const bool progress = m_progressIndicator->isVisible();
    m_progressIndicator->hide();
    m_progressIndicator2->setVisible(progress);
    m_popover.showContent(m_locationResultsView);
}

void WeatherLocationChooser::showProgressIndicator(bool show)
{
    // The bar of the view that is shown is set, so the right bar hides when the answer comes after
    // a switch of views.
    QProgressBar *progress
        = m_popover.contentView() == m_locationResultsView ? m_progressIndicator2 : m_progressIndicator;
    progress->setVisible(show);
}

void WeatherLocationChooser::reloadLocationsTable()
{
    m_locationsTable->clear();
    // A list that is missing, as after useSelected resets it, reads as empty.
    const QList<LocationResult> results = m_locationsArray.value_or(QList<LocationResult>());
    if (results.isEmpty()) {
        const QString message = m_searchFailed ? QStringLiteral("The search could not be made")
                                                : QStringLiteral("No matching locations found");
        auto *item = new QListWidgetItem(Kit::localized(message));
        QFont font = m_locationsTable->font();
        // The message is two points smaller but never under 7 points: 9 gives 7 and 13 gives 11.
        font.setPointSize(std::max(7, font.pointSize() - 2));
        item->setFont(font);
        item->setForeground(QColor(Qt::gray));
        // With only ItemIsEnabled the row cannot be selected, so a click cannot make a message
        // current.
        item->setFlags(Qt::ItemIsEnabled);
        m_locationsTable->addItem(item);
    } else {
        for (const LocationResult &result : results) {
            auto *item = new QListWidgetItem(result.text);
            if (!result.usable)
                item->setFlags(Qt::ItemIsEnabled);
            m_locationsTable->addItem(item);
        }
        // The first row is made current only when it is usable, so Use starts enabled only for a
        // real choice.
        if (results.first().usable)
            m_locationsTable->setCurrentRow(0);
    }
    // Use is set again to match the new rows and the current row.
    updateUseButton();
}

void WeatherLocationChooser::updateUseButton()
{
    const int row = m_locationsTable->currentRow();
    const auto &results = m_locationsArray;
    // Use is enabled only when the current row lies within the results and is a place or a
    // coordinate.
    m_useLocationButton->setEnabled(results && row >= 0 && row < results->size() && results->at(row).usable);
}

void WeatherLocationChooser::useSelected()
{
    const int row = m_locationsTable->currentRow();
    // The same check as updateUseButton, because both the Use button and row activation call this.
    if (!m_locationsArray || row < 0 || row >= m_locationsArray->size() || !m_locationsArray->at(row).usable)
        return;
    const LocationResult result = m_locationsArray->at(row);
    std::optional<QString> name;
    // A placemark row brings its own coordinate and name; a coordinate row keeps the located
    // m_newLatitude and m_newLongitude and passes no name.
    if (result.placemark) {
        m_newLatitude = result.placemark->location.latitude();
        m_newLongitude = result.placemark->location.longitude();
        name = VLWeather::addressStringForPlacemark(*result.placemark);
    }
    // The results view's radio is what gets saved, so a current-location result is stored as not
    // fixed even when it has a placemark.
    m_weather.defaults().setValue(QStringLiteral("WeatherFixedLocation"), m_locationsMatrix2->checkedId() == 1);
    m_weather.setLocation(m_newLatitude, m_newLongitude, name);
    // The results are dropped and the list is emptied before locationUsed is emitted.
    m_locationsArray.reset();
    m_locationsTable->clear();
    Q_EMIT locationUsed();
}
