// SPDX-License-Identifier: MIT
#pragma once

#include "platform/CalendarEvent.h"
#include "platform/CalendarLimits.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTreeView>

#include <memory>
#include <optional>

class ClockTimer;
class DateFormatter;
class EventCellView;
class EventStore;
class FadingScrollView;
class QLabel;
class QTableWidget;
class QWidget;

// The sidebar's table of today's calendar events: read again when a calendar changes, at the start of
// each day, after a wake and after a change of the clock or the time zone. The table grows with the
// events up to eventTableMaximumHeight, and on into the room the journals above leave empty (but for
// half a row kept to drop journals on), and then scrolls; it has no rows and no height on a day
// without events. Of a crowded day it lists the CalendarLimits::maximumEvents events that start
// earliest (a calendar may repeat an event every minute), and a line below it says how many more
// there are. Titles are cut to
// CalendarLimits::maximumTitleLength; start times show in the program's short time style.
class SourceTodayEvents : public QObject
{
    Q_OBJECT
public:
    static constexpr qreal eventEndRowHeight = 4.0;
    static constexpr qreal eventRowHeight = 17.0;
    // As high as the table grows where the journals leave no room empty.
    static constexpr qreal eventTableMaximumHeight = 100.0;
    // The gap between two event rows.
    static constexpr qreal eventIntercellSpacing = 2.0;

    // The table and its scroller are made as children of owner.
    SourceTodayEvents(EventStore &eventStore, QWidget *owner);
    ~SourceTodayEvents() override;

    // Asks for access to the calendars, then reads today's events and follows the calendars' changes.
    void start();
    // The table may take the room the journals leave empty below their rows, but for half a row's
    // height kept to drop journals on (a band that follows the text size).
    void takeRoomFrom(QTreeView *journals);
    void updateEventUI();
    std::optional<QList<CalendarEvent>> events() const { return m_events; }
    // How many of today's events are not listed.
    qsizetype moreEvents() const { return m_moreEvents; }
    int numberOfRowsInTableView() const;
    qreal tableViewHeightOfRow(int row) const;
    // The cell for a row: the reusable cell filled in, or a new one without it. The spacer rows above
    // and below the events get an empty one.
    EventCellView *tableViewViewForRow(int row, EventCellView *reusable = nullptr) const;
    bool tableViewShouldSelectRow(int row) const;
    QTableWidget *eventTableView() const { return m_eventTableView; }
    FadingScrollView *eventScrollView() const { return m_eventScrollView; }
    // Says how many events are not listed; hidden while all are.
    QLabel *moreEventsLabel() const { return m_moreEventsLabel; }
    // The height given to the events table.
    qreal eventTableHeight() const { return m_eventTableHeight; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void reloadEventTable();
    // Sizes the table for its events and the room there is, once the layout has settled.
    void scheduleLayOut();
    void layOut();
    // What the journals leave empty below their rows and the band kept there; negative when they are
    // short of room.
    int journalsSpareHeight() const;
    QString timeText(const CalendarEvent &event) const;
    // The program's short time style in the present time zone and locale.
    void renewTimeFormatter();
    // Lines the table's rows up with a new answer: the events kept at either end keep their rows,
    // and rows are inserted or removed between them, so that a reload rewrites only what changed.
    void alignEventRows(const QList<CalendarEvent> &shown, const QList<CalendarEvent> &now);

    EventStore &m_eventStore;
    QWidget *m_owner;
    QTableWidget *m_eventTableView = nullptr;
    FadingScrollView *m_eventScrollView = nullptr;
    qreal m_eventTableHeight = 0;
    std::optional<QList<CalendarEvent>> m_events;
    qsizetype m_moreEvents = 0;
    QLabel *m_moreEventsLabel = nullptr;
    QPointer<QTreeView> m_journals;
    // Compared with, never used: its view may be partly gone when it last tells of an event.
    const QObject *m_journalsViewport = nullptr;
    bool m_layOutScheduled = false;
    // Answers of earlier queries that arrive late are dropped.
    quint64 m_eventQuery = 0;
    ClockTimer *m_dayTimer = nullptr;
    // Made again for each reload, which follows a change of the time zone.
    std::unique_ptr<DateFormatter> m_timeFormatter;
};
