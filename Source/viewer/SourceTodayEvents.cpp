// SPDX-License-Identifier: MIT
#include "viewer/SourceTodayEvents.h"

#include "library/DateFormatter.h"
#include "library/StringExtensions.h"
#include "platform/Clock.h"
#include "platform/EventStore.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemEventNotifications.h"
#include "shared/StandardColors.h"
#include "shared/StartOfDay.h"
#include "shared/ViewerTexts.h"
#include "shared/widgets/FadingScrollView.h"
#include "viewer/EventCellView.h"
#include "viewer/SidebarColors.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTableWidget>
#include <QTreeView>

#include <algorithm>
#include <cmath>

// Builds the events part of the sidebar: a one-column table without headers, grid, selection,
// editing or focus, shown inside a fading scroll view, and a label for events beyond those listed.
SourceTodayEvents::SourceTodayEvents(EventStore &eventStore, QWidget *owner)
    : QObject(owner)
    , m_eventStore(eventStore)
    , m_owner(owner)
{
    m_eventTableView = new QTableWidget(0, 1, owner);
    m_eventTableView->setObjectName(QStringLiteral("eventTableView"));
    m_eventTableView->setAccessibleName(ViewerTexts::viewer("events-table.accessibility-label", "Today's events"));
    m_eventTableView->horizontalHeader()->hide();
    m_eventTableView->horizontalHeader()->setStretchLastSection(true);
    m_eventTableView->verticalHeader()->hide();
    // The spacer rows are 4 points high: below the style's smallest row, which would make the table
    // scroll and cut its last event.
    m_eventTableView->verticalHeader()->setMinimumSectionSize(0);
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
    // Table and scroll view start at height 0; layOut later sizes both together.
    m_eventTableView->setFixedHeight(0);
    m_eventScrollView = new FadingScrollView(owner);
    m_eventScrollView->setObjectName(QStringLiteral("eventScrollView"));
    m_eventScrollView->setFrameShape(QFrame::NoFrame);
    m_eventScrollView->setScrollArea(m_eventTableView);
    m_eventScrollView->setTopFadeColor(StandardColors::gray13());
    m_eventScrollView->setBottomFadeColor(StandardColors::gray13());
    m_eventScrollView->setFixedHeight(0);
    m_moreEventsLabel = new QLabel(owner);
    m_moreEventsLabel->setObjectName(QStringLiteral("moreEventsLabel"));
    // Plain text, so the count label never renders its text as markup.
    m_moreEventsLabel->setTextFormat(Qt::PlainText);
    m_moreEventsLabel->setContentsMargins(12, 2, 12, 4);
    QFont small = m_moreEventsLabel->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_moreEventsLabel->setFont(small);
    SidebarColors::setTextColor(m_moreEventsLabel, StandardColors::gray50());
    m_moreEventsLabel->hide();
    // A formatter must exist before the first reload; reloadEventTable makes it again on each
    // reload.
    renewTimeFormatter();

    // Today changes at midnight, after a wake and with the clock or the time zone.
    m_dayTimer = new ClockTimer(this);
    // One shot at a time: each updateEventUI restarts it for the end of the new day.
    m_dayTimer->setSingleShot(true);
    connect(m_dayTimer, &ClockTimer::timeout, this, &SourceTodayEvents::updateEventUI);
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Each observer captures this, so the destructor removes them all.
    for (const QString &name : { SystemEventNotifications::TimeZoneDidChange, SystemEventNotifications::ClockDidChange,
             SystemEventNotifications::DidWake })
        center.addObserver(this, name, [this](const Notification &) { updateEventUI(); });
}

SourceTodayEvents::~SourceTodayEvents()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

void SourceTodayEvents::start()
{
    // Access is always granted; the calendars' changes are followed from then on.
    QPointer<SourceTodayEvents> self(this);
    // The answer is ignored; either way the events are read and store changes are followed.
    // QPointer guards against the answer arriving after this object is gone.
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

void SourceTodayEvents::updateEventUI()
{
    // Today runs to the start of the next day, which is not always 24 hours later.
    const QDateTime start = startOfDay(Clock::shared().now());
    // 36 hours after the day's start always lands in the next day, even on a 23- or 25-hour day,
    // and startOfDay brings it back to that day's start: midnight plus 36 hours is noon tomorrow,
    // giving tomorrow's midnight.
    const QDateTime end = startOfDay(start.addSecs(36 * 3600));
    if (start.isValid() && end.isValid()) {
        // Each query is numbered, and answers from older queries that arrive late are dropped, so
        // only the latest answer is shown.
        const quint64 query = ++m_eventQuery;
        QPointer<SourceTodayEvents> self(this);
        m_eventStore.eventsMatching(start, end, this, [self, query](const EventStore::Events &found) {
            if (!self || query != self->m_eventQuery)
                return;
            QList<CalendarEvent> shown = found.events;
            for (CalendarEvent &event : shown) {
                // Titles are cut to the calendar limit; if the cut leaves a high surrogate as the
                // last unit, it is removed too, so no half character remains.
                if (event.title.size() > CalendarLimits::maximumTitleLength) {
                    event.title.truncate(CalendarLimits::maximumTitleLength);
                    if (event.title.back().isHighSurrogate())
                        event.title.chop(1);
                }
            }
            // Rows are aligned with the list being replaced before m_events changes, so
            // reloadEventTable finds the kept events on their old cells.
            self->alignEventRows(self->m_events.value_or(QList<CalendarEvent>()), shown);
            self->m_events = std::move(shown);
            self->m_moreEvents = found.more;
            self->reloadEventTable();
        });
        // Fires at the next day's start, at least 1 ms away so an end already passed still fires.
        // With an invalid start or end, no query is made and no timer is started.
        m_dayTimer->start(std::max<qint64>(1, Clock::shared().now().msecsTo(end)));
    }
}

int SourceTodayEvents::numberOfRowsInTableView() const
{
    // Events plus two spacer rows, first and last; with no events there are no rows at all,
    // spacers included.
    return m_events && !m_events->isEmpty() ? int(m_events->size()) + 2 : 0;
}

qreal SourceTodayEvents::tableViewHeightOfRow(int row) const
{
    return row == 0 || row == numberOfRowsInTableView() - 1 ? eventEndRowHeight : eventRowHeight;
}

EventCellView *SourceTodayEvents::tableViewViewForRow(int row, EventCellView *reusable) const
{
    EventCellView *cell = reusable;
    // Colours are set only on new cells; reused cells keep theirs.
    if (!cell) {
        cell = new EventCellView;
        SidebarColors::setTextColor(cell->eventTitle(), StandardColors::gray85());
        SidebarColors::setTextColor(cell->eventTime(), StandardColors::teal());
    }
    const int rows = numberOfRowsInTableView();
    // A reused spacer cell may have shown an event before, so it is cleared; a new cell is empty
    // already.
    if (row <= 0 || row >= rows - 1) {
        if (reusable) {
            cell->eventTitle()->clear();
            cell->eventTime()->clear();
            cell->setAccessibleName(QString());
        }
        return cell;
    }
    // row - 1 because row 0 is a spacer.
    const CalendarEvent &event = m_events->at(row - 1);
    cell->eventTitle()->setText(event.title);
    const QString time = timeText(event);
    cell->eventTime()->setText(time);
    // All-day events have an empty time, so their accessible name is the title alone.
    cell->setAccessibleName(time.isEmpty() ? event.title : event.title + QStringLiteral(", ") + time);
    return cell;
}

QString SourceTodayEvents::timeText(const CalendarEvent &event) const
{
    return event.allDay ? QString() : m_timeFormatter->stringFromDate(event.startDate);
}

void SourceTodayEvents::renewTimeFormatter()
{
    // Shows the time only, in short style, with no date.
    m_timeFormatter = std::make_unique<DateFormatter>(DateFormatter::dateFormatterWithCalendarDateStyleTimeStyle(
        std::nullopt, DateFormatter::Style::None, DateFormatter::Style::Short));
}

bool SourceTodayEvents::tableViewShouldSelectRow(int) const
{
    // Event rows can never be selected.
    return false;
}

void SourceTodayEvents::alignEventRows(const QList<CalendarEvent> &shown, const QList<CalendarEvent> &now)
{
    // Without events there are no spacer rows either: the reload sets the rows up.
    if (shown.isEmpty() || now.isEmpty() || m_eventTableView->rowCount() != int(shown.size()) + 2)
        return;
    const qsizetype common = std::min(shown.size(), now.size());
    qsizetype prefix = 0;
    while (prefix < common && shown.at(prefix) == now.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    // The suffix is limited to what the prefix left, so the two never overlap: [A, A] to [A] gives
    // prefix 1 and suffix 0.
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

void SourceTodayEvents::reloadEventTable()
{
    renewTimeFormatter();
    const int rows = numberOfRowsInTableView();
    // Rows keep their cells between reloads; only what they show changes.
    m_eventTableView->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        const bool spacer = row == 0 || row == rows - 1;
        // Event rows add the spacing between cells and spacer rows do not; heights are rounded to
        // whole pixels.
        const int rowHeight = int(std::lround(tableViewHeightOfRow(row) + (spacer ? 0.0 : eventIntercellSpacing)));
        // Heights and accessible texts are set only when they differ.
        if (m_eventTableView->rowHeight(row) != rowHeight)
            m_eventTableView->setRowHeight(row, rowHeight);
        auto *reusable = qobject_cast<EventCellView *>(m_eventTableView->cellWidget(row, 0));
        EventCellView *cell = tableViewViewForRow(row, reusable);
        // Only a new cell is handed to the table; a reused one stays in its row.
        if (!reusable)
            m_eventTableView->setCellWidget(row, 0, cell);
        QTableWidgetItem *item = m_eventTableView->item(row, 0);
        if (!item) {
            item = new QTableWidgetItem;
            // Enabled only, neither selectable nor editable: the item exists to carry the row's
            // accessible text.
            item->setFlags(Qt::ItemIsEnabled);
            m_eventTableView->setItem(row, 0, item);
        }
        if (item->data(Qt::AccessibleTextRole).toString() != cell->accessibleName())
            item->setData(Qt::AccessibleTextRole, cell->accessibleName());
    }
    QString more;
    // The label appears only when the store reported events beyond those found, with the count
    // filled into the format.
    if (m_moreEvents > 0)
        more = StringExtensions::fillFormat(
            ViewerTexts::viewer("events-more.label", "%ld more event(s)"), { qint64(m_moreEvents) });
    m_moreEventsLabel->setText(more);
    m_moreEventsLabel->setVisible(!more.isEmpty());
    layOut();
}

void SourceTodayEvents::takeRoomFrom(QTreeView *journals)
{
    m_journals = journals;
    // The viewport is kept apart from the tree so eventFilter can recognise its resizes.
    m_journalsViewport = journals->viewport();
    journals->viewport()->installEventFilter(this);
    // Expanding, collapsing and any change of the model's rows can change how much room the
    // journals leave.
    connect(journals, &QTreeView::expanded, this, &SourceTodayEvents::scheduleLayOut);
    connect(journals, &QTreeView::collapsed, this, &SourceTodayEvents::scheduleLayOut);
    if (QAbstractItemModel *model = journals->model()) {
        for (const auto rowsChanged : { &QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved })
            connect(model, rowsChanged, this, &SourceTodayEvents::scheduleLayOut);
        connect(model, &QAbstractItemModel::modelReset, this, &SourceTodayEvents::scheduleLayOut);
        connect(model, &QAbstractItemModel::layoutChanged, this, &SourceTodayEvents::scheduleLayOut);
    }
    scheduleLayOut();
}

bool SourceTodayEvents::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_journalsViewport && event->type() == QEvent::Resize)
        scheduleLayOut();
    return QObject::eventFilter(watched, event);
}

void SourceTodayEvents::scheduleLayOut()
{
    // After the layout has given every part its new height: the room is read from the journals' and
    // the table's heights of one and the same pass.
    if (m_layOutScheduled)
        return;
    // Any number of requests within one pass lead to a single layOut.
    m_layOutScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag is cleared before layOut, so changes made during it can schedule another
            // pass.
            m_layOutScheduled = false;
            layOut();
        },
        Qt::QueuedConnection);
}

int SourceTodayEvents::journalsSpareHeight() const
{
    // Hidden journals, or journals without a model, leave no room.
    if (!m_journals || !m_journals->model() || !m_journals->isVisible())
        return 0;
    // When the journals already scroll, the answer is negative by the amount they overflow, so the
    // events give that much back.
    if (m_journals->verticalScrollBar()->maximum() > 0)
        return -m_journals->verticalScrollBar()->maximum();
    // The last row shown: the last one at the top level, or the last child of an expanded one.
    const QAbstractItemModel *model = m_journals->model();
    QModelIndex last = model->index(model->rowCount() - 1, 0);
    while (last.isValid() && m_journals->isExpanded(last) && model->rowCount(last) > 0)
        last = model->index(model->rowCount(last) - 1, 0, last);
    if (!last.isValid())
        return m_journals->viewport()->height();
    // Half a row is room enough to drop on; a whole one at a large text size left the last events cut
    // below an empty band.
    const QRect row = m_journals->visualRect(last);
    // Example: a viewport 300 high whose last row spans pixels 180 to 199 leaves 300 - 200 - 10 =
    // 90.
    return m_journals->viewport()->height() - (row.bottom() + 1) - (row.height() + 1) / 2;
}

void SourceTodayEvents::layOut()
{
    const qsizetype count = m_events ? m_events->size() : 0;
    qreal wanted = 0;
    if (count > 0)
        wanted = (eventIntercellSpacing + eventRowHeight) * qreal(count) + eventEndRowHeight + 8.0;
    // Capped at the table's maximum height.
    qreal height = std::min(wanted, eventTableMaximumHeight);
    // Beyond that, as far as the room the journals leave empty goes.
    if (wanted > height && m_journals && m_journals->isVisible())
        height = std::clamp(qreal(m_eventScrollView->height() + journalsSpareHeight()), height, wanted);
    m_eventTableHeight = height;
    const int shown = int(std::lround(height));
    // Equal heights are left alone: a change resizes the journals' viewport, whose resize
    // schedules another layOut, and this check lets that round end once the height settles.
    if (m_eventScrollView->minimumHeight() != shown || m_eventScrollView->maximumHeight() != shown) {
        m_eventScrollView->setFixedHeight(shown);
        m_eventTableView->setFixedHeight(shown);
    }
    // Shadows are refreshed on every pass, since the table's scroll range may have changed.
    m_eventScrollView->updateShadows();
}
