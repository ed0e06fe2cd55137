// SPDX-License-Identifier: MIT
#include "viewer/SourceViewController.h"

#include "platform/Clock.h"
#include "platform/EventStore.h"
#include "platform/LocalizedStrings.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemEventNotifications.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsKeys.h"
#include "platform/widgets/Alert.h"
#include "shared/PlatformExtensions.h"
#include "shared/StandardColors.h"
#include "shared/StartOfDay.h"
#include "shared/widgets/CursorButton.h"
#include "shared/widgets/FadingScrollView.h"
#include "shared/widgets/FlexibleBackgroundView.h"
#include "shared/widgets/TransparentScroller.h"
#include "store/NoteManager.h"
#include "store/NoteManagerNotifications.h"
#include "store/NoteManagerUserInfoKeys.h"
#include "store/RealmFolder.h"
#include "store/SaveRequest.h"
#include "viewer/EventCellView.h"
#include "viewer/LongStoreJob.h"
#include "viewer/MiniCalendarView.h"
#include "viewer/SourceDragAndDrop.h"
#include "viewer/SourceOutlineModel.h"
#include "viewer/SourceOutlineView.h"
#include "viewer/SourceTableCellView.h"
#include "viewer/SourceViewControllerDelegate.h"
#include "viewer/WeatherNotifications.h"
#include "weather/VLWeather.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QThreadPool>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace {

QString sidebarText(const char *key, const char *defaultText)
{
    return localizedString(QStringLiteral("Viewer"), QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

QString sidebarApplicationText(const char *key, const char *defaultText)
{
    return localizedString(QStringLiteral("Application"), QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

// A button shows "&" as the mark of a shortcut key; texts from outside show as they are.
QString asButtonText(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

}

SourceViewController::SourceViewController(QWidget *parent)
    : SourceViewController(NoteManager::shared(), parent)
{ }

SourceViewController::SourceViewController(NoteManager &store, QWidget *parent)
    : SourceViewController(store, Services(), parent)
{ }

SourceViewController::SourceViewController(NoteManager &store, const Services &services, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_services(services)
    , m_eventStore(services.eventStore ? *services.eventStore : EventStore::shared())
    , m_listSize(storedListSize())
{
    viewDidLoad();
}

SourceViewController::~SourceViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    m_miniCalendarView->setDelegate(nullptr);
}

void SourceViewController::viewDidLoad()
{
    setObjectName(QStringLiteral("SourceViewController"));
    m_containerView = new FlexibleBackgroundView(this);
    m_containerView->setObjectName(QStringLiteral("containerView"));
    m_containerView->useSolidColorAppearanceWithColor(StandardColors::gray13());

    m_sortDescriptors = {
        SortDescriptor { RealmFolderKeys::type, true, SortDescriptor::Comparison::Default },
        SortDescriptor { RealmFolderKeys::name, true, SortDescriptor::Comparison::LocalizedCaseInsensitive },
    };

    m_outlineView = new SourceOutlineView(m_containerView);
    m_outlineView->setAccessibleName(sidebarText("journal-list.accessibility-label", "Journals"));
    m_cellView = new SourceTableCellView(m_outlineView);
    m_cellView->setListSize(m_listSize);
    m_model = new SourceOutlineModel(m_store, m_sortDescriptors, this);
    m_model->setListSize(m_listSize);
    m_model->reload();
    // Before the view's own handler, which would select a neighbour of a removed row.
    connect(
        m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &SourceViewController::outlineRowsAboutToBeRemoved);
    m_outlineView->setItemDelegate(m_cellView);
    m_outlineView->setModel(m_model);
    connect(m_cellView, &SourceTableCellView::nameEditingEnded, this, &SourceViewController::controlTextDidEndEditing);
    connect(m_outlineView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &SourceViewController::outlineViewSelectionDidChange);
    connect(m_outlineView, &QTreeView::expanded, this, &SourceViewController::outlineViewItemDidExpandOrCollapse);
    connect(m_outlineView, &QTreeView::collapsed, this, &SourceViewController::outlineViewItemDidExpandOrCollapse);
    setUpDragAndDrop();

    m_miniCalendarView = new MiniCalendarView(this);
    m_miniCalendarView->setFixedHeight(int(std::ceil(MiniCalendarView::Constants::preferredHeight)) + 4);
    m_miniCalendarView->addNavigationButtonsForTarget(
        this, [this](QAbstractButton *button) { miniCalendarNavigationAction(button); });
    m_miniCalendarView->setDelegate(this);
    m_miniCalendarView->installEventFilter(this);

    m_todayLabel = new QLabel(this);
    m_todayLabel->setObjectName(QStringLiteral("todayLabel"));
    m_todayLabel->setTextFormat(Qt::PlainText);
    m_todayLabel->setContentsMargins(12, 8, 12, 2);
    QFont small = m_todayLabel->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    small.setBold(true);
    m_todayLabel->setFont(small);
    setTextColor(m_todayLabel, StandardColors::gray50());
    updateTodayLabel();
    makeEventTable();

    m_scrollView = new FadingScrollView(m_containerView);
    m_scrollView->setObjectName(QStringLiteral("scrollView"));
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setScrollArea(m_outlineView);
    m_scrollView->setTopFadeColor(StandardColors::gray13());
    m_scrollView->setBottomFadeColor(StandardColors::gray13());
    chooseScrollers();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_containerView);
    auto *layout = new QVBoxLayout(m_containerView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeWeatherStrip());
    layout->addSpacing(8);
    layout->addWidget(m_scrollView, 1);
    layout->addWidget(m_todayLabel);
    layout->addWidget(m_eventScrollView);
    layout->addWidget(m_miniCalendarView);

    connect(&UserDefaults::standard(), &UserDefaults::valueChanged, this, [this](const QString &key) {
        if (key == UserDefaultsKeys::UITextSize)
            textSizeChanged();
    });

    NotificationCenter &center = NotificationCenter::defaultCenter();
    const auto observe
        = [this, &center](const QString &name, void (SourceViewController::*handler)(const Notification &)) {
              center.addObserver(
                  this, name, [this, handler](const Notification &notification) { (this->*handler)(notification); });
          };
    observe(NoteManagerNotifications::folderAdded(), &SourceViewController::folderAddedObserver);
    observe(NoteManagerNotifications::folderUpdated(), &SourceViewController::folderUpdatedObserver);
    observe(NoteManagerNotifications::folderDeleted(), &SourceViewController::folderDeletedObserver);
    observe(NoteManagerNotifications::notesAdded(), &SourceViewController::notesAddedObserver);
    observe(NoteManagerNotifications::notesUpdated(), &SourceViewController::notesUpdatedObserver);
    observe(NoteManagerNotifications::notesDeleted(), &SourceViewController::notesDeletedObserver);
    center.addObserver(this, WeatherNotifications::RefreshWeather, [this](const Notification &) {
        updateWeatherUI();
        updateTodayLabel();
    });
    // Today changes at midnight, after a wake and with the clock or the time zone.
    m_dayTimer = new ClockTimer(this);
    m_dayTimer->setSingleShot(true);
    connect(m_dayTimer, &ClockTimer::timeout, this, &SourceViewController::updateEventUI);
    for (const QString &name : { SystemEventNotifications::TimeZoneDidChange, SystemEventNotifications::ClockDidChange,
             SystemEventNotifications::DidWake })
        center.addObserver(this, name, [this](const Notification &) { updateEventUI(); });

    // Access is always granted; the calendars' changes are followed from then on.
    QPointer<SourceViewController> self(this);
    m_eventStore.requestAccess(this, [self](bool) {
        if (!self)
            return;
        self->updateEventUI();
        NotificationCenter::defaultCenter().addObserver(
            self, EventStoreNotifications::EventStoreChanged, [self](const Notification &) {
                if (self)
                    self->updateEventUI();
            });
    });
}

VLWeather &SourceViewController::weather() const
{
    return m_services.weather ? *m_services.weather : VLWeather::sharedWeather();
}

QWidget *SourceViewController::makeWeatherStrip()
{
    m_weatherView = new FlexibleBackgroundView(this);
    m_weatherView->setObjectName(QStringLiteral("weatherView"));
    m_weatherView->useSolidColorAppearanceWithColor(Qt::transparent);
    const auto makeButton = [this](const QString &name, const QString &accessibleName) {
        auto *button = new CursorButton(m_weatherView);
        button->setObjectName(name);
        button->setFlat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; padding: 0px; }"));
        button->setButtonCursor(QCursor(Qt::PointingHandCursor));
        button->setAccessibleName(accessibleName);
        connect(button, &QPushButton::clicked, this, &SourceViewController::openWeatherPopover);
        return button;
    };
    m_weatherImageButton = makeButton(
        QStringLiteral("weatherImageButton"), sidebarText("weather-strip.icon.accessibility-label", "Today's weather"));
    m_weatherImageButton->setIconSize(QSize(32, 32));
    m_weatherImageButton->setFixedSize(36, 36);
    m_weather1Button = makeButton(QStringLiteral("weather1Button"),
        sidebarText("weather-strip.figures.accessibility-label", "Today's temperatures"));
    m_weather2Button = makeButton(
        QStringLiteral("weather2Button"), sidebarText("weather-strip.summary.accessibility-label", "Today's forecast"));
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    // The two text buttons share the column's width; their texts never widen it.
    for (CursorButton *button : { m_weather1Button, m_weather2Button }) {
        button->setFont(small);
        setTextColor(button, StandardColors::gray85());
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    m_weather2Button->installEventFilter(this);
    m_weatherView->installEventFilter(this);
    m_weatherView->setCursor(Qt::PointingHandCursor);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(m_weather1Button);
    texts->addWidget(m_weather2Button);
    auto *strip = new QHBoxLayout(m_weatherView);
    strip->setContentsMargins(10, 6, 10, 4);
    strip->setSpacing(6);
    strip->addWidget(m_weatherImageButton);
    strip->addLayout(texts, 1);

    weather();
    updateWeatherUI();
    return m_weatherView;
}

void SourceViewController::makeEventTable()
{
    m_eventTableView = new QTableWidget(0, 1, this);
    m_eventTableView->setObjectName(QStringLiteral("eventTableView"));
    m_eventTableView->setAccessibleName(sidebarText("events-table.accessibility-label", "Today's events"));
    m_eventTableView->horizontalHeader()->hide();
    m_eventTableView->horizontalHeader()->setStretchLastSection(true);
    m_eventTableView->verticalHeader()->hide();
    m_eventTableView->setShowGrid(false);
    m_eventTableView->setFrameShape(QFrame::NoFrame);
    m_eventTableView->setSelectionMode(QAbstractItemView::NoSelection);
    m_eventTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_eventTableView->setFocusPolicy(Qt::NoFocus);
    m_eventTableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_eventTableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    QPalette colours = m_eventTableView->palette();
    colours.setColor(QPalette::Base, StandardColors::gray13());
    m_eventTableView->setPalette(colours);
    m_eventTableView->setFixedHeight(0);
    m_eventScrollView = new FadingScrollView(this);
    m_eventScrollView->setObjectName(QStringLiteral("eventScrollView"));
    m_eventScrollView->setFrameShape(QFrame::NoFrame);
    m_eventScrollView->setScrollArea(m_eventTableView);
    m_eventScrollView->setTopFadeColor(StandardColors::gray13());
    m_eventScrollView->setBottomFadeColor(StandardColors::gray13());
    m_eventScrollView->setFixedHeight(0);
}

void SourceViewController::chooseScrollers()
{
    const bool legacy = TransparentScroller::stylePrefersLegacyScrollers(m_outlineView);
    const std::pair<QAbstractScrollArea *, FadingScrollView *> areas[]
        = { { m_eventTableView, m_eventScrollView }, { m_outlineView, m_scrollView } };
    for (const auto &[area, frame] : areas) {
        if (legacy == bool(qobject_cast<TransparentScroller *>(area->verticalScrollBar())))
            continue;
        if (legacy)
            area->setVerticalScrollBar(new TransparentScroller);
        else
            area->setVerticalScrollBar(new QScrollBar(Qt::Vertical));
        frame->updateShadows();
    }
}

void SourceViewController::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Later: the style change is still being told to every widget, the old scroll bar among them.
    if (event->type() == QEvent::StyleChange && m_scrollView)
        QMetaObject::invokeMethod(this, &SourceViewController::chooseScrollers, Qt::QueuedConnection);
}

std::optional<QString> SourceViewController::selectedFolderIdentifier() const
{
    const QModelIndexList rows = m_outlineView->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return std::nullopt;
    const Folder *folder = m_model->folder(rows.constLast());
    return folder ? std::optional(folder->identifier) : std::nullopt;
}

void SourceViewController::selectFolderWithIdentifier(const QString &identifier)
{
    const QModelIndex index = findFolder(identifier);
    if (!index.isValid())
        return;
    for (QModelIndex ancestor = index.parent(); ancestor.isValid(); ancestor = ancestor.parent()) {
        if (!m_outlineView->isExpanded(ancestor))
            m_outlineView->expand(ancestor);
    }
    QItemSelectionModel *selection = m_outlineView->selectionModel();
    const auto flags = QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    // Selecting the first row always reports a selection, also when it was selected already: the
    // host relies on it to show All Journals anew.
    if (index.row() == 0 && !index.parent().isValid()) {
        m_ignoreSelectionChangeWorkaround = true;
        const QModelIndex below = m_outlineView->indexBelow(index);
        if (below.isValid())
            selection->select(below, flags);
        else
            selection->clearSelection();
        m_ignoreSelectionChangeWorkaround = false;
    }
    selection->setCurrentIndex(index, flags);
    m_outlineView->scrollTo(index);
}

QStringList SourceViewController::expandedFolderIdentifiers() const
{
    QStringList expanded;
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        for (int row = 0, rows = m_model->rowCount(parent); row < rows; ++row) {
            const QModelIndex child = m_model->index(row, 0, parent);
            if (m_outlineView->isExpanded(child))
                expanded.append(child.data(SourceOutlineModel::FolderIdentifierRole).toString());
            walk(child);
        }
    };
    walk(QModelIndex());
    return expanded;
}

void SourceViewController::restoreExpandedStateWithFolderIdentifiers(const QStringList &identifiers)
{
    for (const QString &identifier : identifiers) {
        const QModelIndex index = findFolder(identifier);
        if (index.isValid())
            m_outlineView->expand(index);
    }
}

void SourceViewController::makeOutlineViewFirstResponder()
{
    m_outlineView->setFocus(Qt::OtherFocusReason);
}

bool SourceViewController::isOutlineViewFirstResponder() const
{
    const QWidget *top = window();
    return top && top->focusWidget() == m_outlineView;
}

bool SourceViewController::validateUserInterfaceItem(const QString &action) const
{
    if (action != QLatin1String("deleteAction"))
        return false;
    const std::optional<QString> selected = selectedFolderIdentifier();
    const Folder *folder = selected ? m_model->heldFolder(*selected) : nullptr;
    return folder && folder->type == FolderType::Regular;
}

void SourceViewController::deleteAction()
{
    const std::optional<QString> selected = selectedFolderIdentifier();
    const Folder *folder = selected ? m_model->heldFolder(*selected) : nullptr;
    if (!folder)
        return;
    const QString identifier = folder->identifier;
    const QStringList descendants = m_store.descendantFolderIdentifiers(identifier);
    qint64 entries = m_store.noteCount(identifier);
    for (const QString &descendant : descendants)
        entries += m_store.noteCount(descendant);

    // One pass, so that format marks inside the name stay as typed.
    const QLocale locale;
    Alert alert;
    alert.setMessageText(LongStoreJob::fillFormat(sidebarText("delete-journal-sheet.question",
                                                      "Delete the journal '%@' containing %ld subjournal(s) and %ld "
                                                      "entry(s)?"),
        { folder->name, locale.toString(qint64(descendants.size())), locale.toString(entries) }));
    alert.setInformativeText(sidebarText("delete-journal-sheet.information",
        "Deleting a journal permanently deletes the journal, deletes its subjournals, and moves all of the entries "
        "contained therein to the Trash. This action cannot be undone."));
    alert.addButton(sidebarText("delete-journal-sheet.button.delete", "Delete Journal"));
    alert.addButton(sidebarApplicationText("generic.button.cancel", "Cancel"));
    QPointer<SourceViewController> self(this);
    alert.beginSheetModal(window(), [self, identifier](int response) {
        if (self && response == Alert::FirstButton)
            self->deleteFolderWithIdentifier(identifier);
    });
}

bool SourceViewController::deleteFolderWithIdentifier(const QString &identifier)
{
    const std::optional<QString> trash = m_store.trashFolderIdentifier();
    if (!trash)
        return false;
    const std::optional<Folder> folder = m_store.folder(identifier);
    const QString name = folder ? folder->name : QString();
    // Deepest journals first, the journal itself last.
    QStringList deletion = m_store.descendantFolderIdentifiers(identifier);
    deletion.append(identifier);
    qint64 entries = 0;
    for (const QString &journal : deletion)
        entries += m_store.noteCount(journal);

    LongStoreJob job(this, QStringLiteral("Deleting Folder"));
    if (entries > deletionSheetThreshold) {
        job.setSheet(
            sidebarText("deleting-journal-progress-sheet.title", "Deleting selected journal and its contents\u2026"),
            deletion.size(), LongStoreJob::Units::OneByOne);
    }
    QPointer<SourceViewController> self(this);
    job.setBulkHooks(
        [self] {
            if (self && self->m_delegate)
                self->m_delegate->sourceViewControllerWillStartBulkDatabaseJob(self);
        },
        [self] {
            if (self && self->m_delegate)
                self->m_delegate->sourceViewControllerDidEndBulkDatabaseJob(self);
        });
    NoteManager &store = m_store;
    const bool succeeded = job.run([&] {
        // One request: every journal's entries to the Trash, deepest journal first, then the journals
        // themselves. A refusal anywhere stores none of it, and no entry ever names a deleted journal.
        SaveRequest request;
        for (const QString &journal : deletion)
            request.moveFolderContents(journal, *trash);
        for (const QString &journal : deletion)
            request.deleteFolder(journal);
        // Each journal's move fills one unit of the sheet.
        request.setTransactionStep([&job](const SaveTransaction &transaction, const std::function<bool()> &apply) {
            return transaction.type == SaveTransactionType::MoveFolderContents ? job.runUnit(apply) : apply();
        });
        return store.executeSaveRequest(request);
    });
    if (succeeded || !self)
        return succeeded;

    Alert alert;
    alert.setMessageText(LongStoreJob::fillFormat(
        sidebarText("deleting-journal-failed-alert.message", "The journal '%@' could not be deleted."), name));
    alert.setInformativeText(sidebarText("deleting-journal-failed-alert.information",
        "The journal library did not take the change. No journal was deleted and no entry was moved."));
    alert.beginSheetModal(window(), {});
    return false;
}

MiniCalendarViewDelegate::NoteStatus SourceViewController::miniCalendarViewNoteStatusForDate(
    MiniCalendarView *, const QDateTime &date)
{
    const QMap<QDateTime, bool> &dates = currentAssignedDates();
    const auto found = dates.constFind(startOfDay(date));
    if (found == dates.constEnd())
        return {};
    return { true, *found };
}

void SourceViewController::miniCalendarViewSelectNoteWithDateAssigned(MiniCalendarView *, const QDateTime &date)
{
    if (m_delegate)
        m_delegate->sourceViewControllerSelectNoteWithDateAssigned(this, date);
}

std::optional<QString> SourceViewController::folderIdentifierIn(const Notification &notification)
{
    const QVariant value = notification.userInfo.value(NoteManagerUserInfoKeys::folderIdentifier());
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

void SourceViewController::folderAddedObserver(const Notification &notification)
{
    if (const std::optional<QString> identifier = folderIdentifierIn(notification))
        m_model->folderAdded(*identifier);
}

void SourceViewController::folderUpdatedObserver(const Notification &notification)
{
    if (const std::optional<QString> identifier = folderIdentifierIn(notification))
        m_model->folderUpdated(*identifier);
}

void SourceViewController::folderDeletedObserver(const Notification &notification)
{
    if (const std::optional<QString> identifier = folderIdentifierIn(notification))
        m_model->folderDeleted(*identifier);
}

void SourceViewController::notesAddedObserver(const Notification &notification)
{
    const QVariant value = notification.userInfo.value(NoteManagerUserInfoKeys::noteIdentifiers());
    if (value.typeId() != QMetaType::QStringList)
        return;
    // Only entries of the journal shown mark their day (for All Journals, every entry outside the
    // Trash), and a plain entry never hides a day's favourite.
    const std::optional<QString> shown = selectedFolderIdentifier();
    const bool showsAll = shown && m_store.isAllFolder(*shown);
    for (const QString &identifier : value.toStringList()) {
        const std::optional<Note> note = shown ? m_store.note(identifier) : std::nullopt;
        if (!note)
            continue;
        const bool belongs
            = showsAll ? !m_store.isTrashFolder(note->folderIdentifier) : note->folderIdentifier == *shown;
        if (!belongs || m_assignedDatesStale)
            continue;
        if (m_assignedDatesPending) {
            // The read under way may have missed it.
            m_assignedDatesStale = true;
            continue;
        }
        bool &favorite = m_assignedDates[startOfDay(note->dateAssigned)];
        favorite = favorite || note->favorite;
    }
    m_miniCalendarView->update();
}

void SourceViewController::notesUpdatedObserver(const Notification &)
{
    invalidateAssignedDates();
    m_miniCalendarView->update();
}

void SourceViewController::notesDeletedObserver(const Notification &)
{
    invalidateAssignedDates();
    m_miniCalendarView->update();
}

// Weather strip and today label

void SourceViewController::updateWeatherUI()
{
    const std::optional<QVariantMap> today = weather().weatherDict();
    if (!today) {
        // No forecast for today (no network, no place yet): say so where it would be.
        m_weatherImageButton->setIcon(QIcon());
        m_weather1Button->setText(QString());
        m_weather1Button->setAccessibleDescription(QString());
        m_weatherSummaryStr.reset();
        const QString unavailable = sidebarText("weather-strip.unavailable", "Weather unavailable");
        m_weather2Button->setText(asButtonText(unavailable));
        m_weather2Button->setAccessibleDescription(unavailable);
        return;
    }
    const QVariant icon = today->value(VLWeatherSummaryKeys::icon);
    if (icon.metaType() == QMetaType::fromType<QImage>() && !icon.value<QImage>().isNull())
        m_weatherImageButton->setIcon(QIcon(QPixmap::fromImage(icon.value<QImage>())));
    const QVariant data = today->value(VLWeatherSummaryKeys::data);
    if (data.metaType() == QMetaType::fromType<QString>()) {
        m_weather1Button->setText(asButtonText(data.toString()));
        m_weather1Button->setAccessibleDescription(data.toString());
    }
    const QVariant summary = today->value(VLWeatherSummaryKeys::summary);
    if (summary.metaType() == QMetaType::fromType<QString>()) {
        m_weatherSummaryStr = summary.toString();
        truncateWeatherButtonTitle();
    }
}

void SourceViewController::truncateWeatherButtonTitle()
{
    if (!m_weatherSummaryStr)
        return;
    const qreal room = m_weather1Button->width() - 10.0;
    m_weather2Button->setText(
        asButtonText(truncateStringToWidth(*m_weatherSummaryStr, m_weather2Button->font(), room)));
    m_weather2Button->setAccessibleDescription(*m_weatherSummaryStr);
}

QString SourceViewController::truncateStringToWidth(const QString &text, const QFont &font, qreal width)
{
    const QFontMetricsF metrics(font);
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // The places where a character ends, so that a cut never splits one.
    QList<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        ends.append(at);
    if (ends.size() < 2)
        return text;
    const QString ellipsis(QChar(0x2026));
    // Each step drops one more character; the widths grow with the length, so search.
    qsizetype low = 0;
    qsizetype high = ends.size() - 2; // keeping all but the last character
    qsizetype kept = -1;
    while (low <= high) {
        const qsizetype middle = (low + high) / 2;
        if (metrics.horizontalAdvance(text.left(ends[middle]) + ellipsis) <= width) {
            kept = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return kept < 0 ? ellipsis : text.left(ends[kept]) + ellipsis;
}

void SourceViewController::updateTodayLabel()
{
    const QDate today = Clock::shared().now().toLocalTime().date();
    const QLocale locale;
    m_todayLabel->setText(QStringLiteral("TODAY  |  ") + locale.toUpper(locale.monthName(today.month()))
        + QLatin1Char(' ') + QString::number(today.day()));
}

void SourceViewController::openWeatherPopover()
{
    const QRect bounds = m_weatherImageButton->rect();
    const QVariantMap userInfo {
        { VLWeatherUserInfoKeys::weatherDate, startOfDay(Clock::shared().now()) },
        { VLWeatherUserInfoKeys::weatherRect, stringFromRect(bounds) },
        { VLWeatherUserInfoKeys::parentView, QVariant::fromValue<QObject *>(m_weatherImageButton) },
    };
    NotificationCenter::defaultCenter().post(WeatherNotifications::OpenWeatherPopover, this, userInfo);
}

bool SourceViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_weather2Button && event->type() == QEvent::Resize)
        truncateWeatherButtonTitle();
    // The whole band opens the popover, its margins too.
    if (watched == m_weatherView && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
        && m_weatherView->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint())) {
        openWeatherPopover();
        return true;
    }
    // A press or a key on the calendar goes by the marks as they are, not as they will be painted.
    if (watched == m_miniCalendarView && m_assignedDatesPending
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease
            || event->type() == QEvent::KeyPress)) {
        assignedDates();
        m_miniCalendarView->update();
    }
    return QWidget::eventFilter(watched, event);
}

// Today's events

void SourceViewController::updateEventUI()
{
    // Today runs to the start of the next day, which is not always 24 hours later.
    const QDateTime start = startOfDay(Clock::shared().now());
    const QDateTime end = startOfDay(start.addSecs(36 * 3600));
    if (start.isValid() && end.isValid()) {
        const quint64 query = ++m_eventQuery;
        QPointer<SourceViewController> self(this);
        m_eventStore.eventsMatching(start, end, this, [self, query](const QList<CalendarEvent> &events) {
            if (!self || query != self->m_eventQuery)
                return;
            self->alignEventRows(self->m_events.value_or(QList<CalendarEvent>()), events);
            self->m_events = events;
            self->reloadEventTable();
        });
        m_dayTimer->start(std::max<qint64>(1, Clock::shared().now().msecsTo(end)));
    }
}

int SourceViewController::numberOfRowsInTableView() const
{
    return m_events && !m_events->isEmpty() ? int(m_events->size()) + 2 : 0;
}

qreal SourceViewController::tableViewHeightOfRow(int row) const
{
    return row == 0 || row == numberOfRowsInTableView() - 1 ? Constants::eventEndRowHeight : Constants::eventRowHeight;
}

EventCellView *SourceViewController::tableViewViewForRow(int row, EventCellView *reusable) const
{
    EventCellView *cell = reusable;
    if (!cell) {
        cell = new EventCellView;
        setTextColor(cell->eventTitle(), StandardColors::gray85());
        setTextColor(cell->eventTime(), StandardColors::teal());
    }
    const int rows = numberOfRowsInTableView();
    if (row <= 0 || row >= rows - 1) {
        if (reusable) {
            cell->eventTitle()->clear();
            cell->eventTime()->clear();
            cell->setAccessibleName(QString());
        }
        return cell;
    }
    const CalendarEvent &event = m_events->at(row - 1);
    cell->eventTitle()->setText(event.title);
    const QString time
        = event.allDay ? QString() : QLocale().toString(event.startDate.toLocalTime().time(), QLocale::ShortFormat);
    cell->eventTime()->setText(time);
    cell->setAccessibleName(time.isEmpty() ? event.title : event.title + QStringLiteral(", ") + time);
    return cell;
}

bool SourceViewController::tableViewShouldSelectRow(int) const
{
    return false;
}

void SourceViewController::alignEventRows(const QList<CalendarEvent> &shown, const QList<CalendarEvent> &now)
{
    // Without events there are no spacer rows either: the reload sets the rows up.
    if (shown.isEmpty() || now.isEmpty() || m_eventTableView->rowCount() != int(shown.size()) + 2)
        return;
    const qsizetype common = std::min(shown.size(), now.size());
    qsizetype prefix = 0;
    while (prefix < common && shown.at(prefix) == now.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < common - prefix && shown.at(shown.size() - 1 - suffix) == now.at(now.size() - 1 - suffix))
        ++suffix;
    const int removed = int(shown.size() - prefix - suffix);
    const int added = int(now.size() - prefix - suffix);
    // Row 0 is a spacer; the rows between the kept ends are reused, the difference inserted or removed.
    const int first = int(prefix) + 1 + std::min(removed, added);
    for (int row = 0; row < added - removed; ++row)
        m_eventTableView->insertRow(first);
    for (int row = 0; row < removed - added; ++row)
        m_eventTableView->removeRow(first);
}

void SourceViewController::reloadEventTable()
{
    const int rows = numberOfRowsInTableView();
    // Rows keep their cells between reloads; only what they show changes.
    m_eventTableView->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        const bool spacer = row == 0 || row == rows - 1;
        const int rowHeight = int(std::lround(tableViewHeightOfRow(row) + (spacer ? 0.0 : eventIntercellSpacing)));
        if (m_eventTableView->rowHeight(row) != rowHeight)
            m_eventTableView->setRowHeight(row, rowHeight);
        auto *reusable = qobject_cast<EventCellView *>(m_eventTableView->cellWidget(row, 0));
        EventCellView *cell = tableViewViewForRow(row, reusable);
        if (!reusable)
            m_eventTableView->setCellWidget(row, 0, cell);
        QTableWidgetItem *item = m_eventTableView->item(row, 0);
        if (!item) {
            item = new QTableWidgetItem;
            item->setFlags(Qt::ItemIsEnabled);
            m_eventTableView->setItem(row, 0, item);
        }
        if (item->data(Qt::AccessibleTextRole).toString() != cell->accessibleName())
            item->setData(Qt::AccessibleTextRole, cell->accessibleName());
    }
    const qsizetype count = m_events ? m_events->size() : 0;
    qreal height = 0;
    if (count > 0) {
        height
            = (eventIntercellSpacing + Constants::eventRowHeight) * qreal(count) + Constants::eventEndRowHeight + 8.0;
        height = std::min(height, Constants::eventTableMaximumHeight);
    }
    m_eventTableHeight = height;
    m_eventScrollView->setFixedHeight(int(std::lround(height)));
    m_eventTableView->setFixedHeight(int(std::lround(height)));
    m_eventScrollView->updateShadows();
}

void SourceViewController::controlTextDidEndEditing(const QModelIndex &index, const QString &text)
{
    const Folder *folder = m_model->folder(index);
    if (!folder || folder->type == FolderType::All || folder->type == FolderType::Smart
        || folder->type == FolderType::Trash)
        return;
    if (text == folder->name)
        return;
    const QString identifier = folder->identifier;
    SaveRequest request;
    request.renameFolder(identifier, text);
    // A refused rename shows the stored name again.
    if (!m_store.executeSaveRequest(request))
        m_model->folderUpdated(identifier);
}

void SourceViewController::miniCalendarNavigationAction(QAbstractButton *sender)
{
    const int months = sender && sender->property("tag").toInt() > 0 ? 1 : -1;
    const std::optional<QDateTime> moved = m_miniCalendarView->calendar().dateByAddingUnitValueToDate(
        Calendar::Month, months, m_miniCalendarView->date());
    if (!moved)
        return;
    m_miniCalendarView->setDate(*moved);
    m_miniCalendarView->update();
}

void SourceViewController::outlineViewSelectionDidChange()
{
    if (m_ignoreSelectionChangeWorkaround || !m_delegate)
        return;
    if (const std::optional<QString> selected = selectedFolderIdentifier()) {
        m_delegate->sourceViewControllerDidSelectFoldersWithIdentifiers(this, { *selected });
        readAssignedDates(*selected);
    } else {
        m_delegate->sourceViewControllerDidDeselectAll(this);
        ++m_assignedDatesGeneration;
        m_assignedDatesPending = false;
        m_assignedDates.clear();
        m_assignedDatesStale = false;
    }
    m_miniCalendarView->update();
}

// A removed journal leaves the sidebar without a selection (the view would pick a neighbour).
void SourceViewController::outlineRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last)
{
    const QModelIndex current = m_outlineView->selectionModel()->currentIndex();
    for (QModelIndex row = current; row.isValid(); row = row.parent()) {
        if (row.parent() == parent && row.row() >= first && row.row() <= last) {
            m_outlineView->selectionModel()->clear();
            return;
        }
    }
}

void SourceViewController::outlineViewItemDidExpandOrCollapse()
{
    if (m_delegate)
        m_delegate->sourceViewControllerExpandedItemStateInOutlineViewChanged(this);
}

void SourceViewController::textSizeChanged()
{
    m_listSize = storedListSize();
    m_cellView->setListSize(m_listSize);
    m_model->setListSize(m_listSize);
    m_outlineView->doItemsLayout();
    m_outlineView->viewport()->update();
}

void SourceViewController::invalidateAssignedDates()
{
    m_assignedDatesStale = true;
}

void SourceViewController::readAssignedDates(const QString &folderIdentifier)
{
    // A large journal takes a while: the window does not wait for its days.
    const quint64 generation = ++m_assignedDatesGeneration;
    const NoteManager::DetachedDatesRead read = m_store.detachedAssignedDates(folderIdentifier);
    m_assignedDates.clear();
    m_assignedDatesStale = !read;
    m_assignedDatesPending = bool(read);
    if (!read)
        return;
    QThreadPool::globalInstance()->start([sidebar = QPointer(this), read, generation] {
        const std::optional<QMap<QDateTime, bool>> dates = read();
        QMetaObject::invokeMethod(
            qApp,
            [sidebar, generation, dates] {
                if (sidebar)
                    sidebar->assignedDatesRead(generation, dates);
            },
            Qt::QueuedConnection);
    });
}

void SourceViewController::assignedDatesRead(quint64 generation, const std::optional<QMap<QDateTime, bool>> &dates)
{
    if (generation != m_assignedDatesGeneration || !m_assignedDatesPending)
        return;
    m_assignedDatesPending = false;
    if (dates)
        m_assignedDates = *dates;
    else
        m_assignedDatesStale = true; // read again here, where a failure is reported
    m_miniCalendarView->update();
}

QMap<QDateTime, bool> SourceViewController::assignedDates() const
{
    if (m_assignedDatesPending) {
        // Asked outright: read now rather than wait.
        ++m_assignedDatesGeneration;
        m_assignedDatesPending = false;
        m_assignedDatesStale = true;
    }
    return currentAssignedDates();
}

const QMap<QDateTime, bool> &SourceViewController::currentAssignedDates() const
{
    if (m_assignedDatesStale) {
        ++m_assignedDatesGeneration;
        m_assignedDatesPending = false;
        m_assignedDatesStale = false;
        const std::optional<QString> selected = selectedFolderIdentifier();
        m_assignedDates = selected ? m_store.assignedDates(*selected) : QMap<QDateTime, bool>();
    }
    return m_assignedDates;
}

QModelIndex SourceViewController::findFolder(const QString &identifier) const
{
    return m_model->indexOfFolder(identifier);
}

// Drag and drop

void SourceViewController::setUpDragAndDrop()
{
    m_dragAndDrop = std::make_unique<SourceDragAndDrop>(m_store, *m_model, *m_outlineView,
        [this](const QStringList &entries, const QString &journal) {
            if (m_delegate)
                m_delegate->sourceViewControllerMoveNotesWithIdentifiersToFolderWithIdentifier(this, entries, journal);
        });
    m_dragAndDrop->install();
}

bool SourceViewController::outlineViewWriteItemsToPasteboard(
    const QAbstractItemView *outlineView, const QList<Folder> &items, QMimeData *pasteboard) const
{
    return m_dragAndDrop->writeItemsToPasteboard(outlineView, items, pasteboard);
}

Qt::DropAction SourceViewController::outlineViewValidateDrop(const QAbstractItemView *outlineView,
    const QMimeData *info, const Folder *proposedItem, int proposedChildIndex) const
{
    return m_dragAndDrop->validateDrop(outlineView, info, proposedItem, proposedChildIndex);
}

bool SourceViewController::outlineViewAcceptDrop(
    const QAbstractItemView *outlineView, const QMimeData *info, const Folder *item, int childIndex)
{
    return m_dragAndDrop->acceptDrop(outlineView, info, item, childIndex);
}
