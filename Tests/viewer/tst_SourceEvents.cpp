// SPDX-License-Identifier: MIT
#include "platform/CalendarLimits.h"
#include "platform/Clock.h"
#include "platform/EventStore.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsKeys.h"
#include "support/CalendarText.h"
#include "support/HelperServices.h"
#include "support/JournalLibrary.h"
#include "support/StoreFolders.h"
#include "support/ViewerWindowSupport.h"
#include "viewer/EventCellView.h"
#include "viewer/SourceOutlineView.h"
#include "viewer/SourceViewController.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <cstdio>

namespace {

// An event at a local time ("20240312T090000" floating is local), an hour long, or all day.
QString timed(const QString &title, const QString &start)
{
    return CalendarText::vevent(title, title, QStringLiteral("DTSTART:%1\nDURATION:PT1H").arg(start));
}

QString allDay(const QString &title, const QString &date)
{
    return CalendarText::vevent(title, title, QStringLiteral("DTSTART;VALUE=DATE:%1").arg(date));
}

}

class tst_SourceEvents : public QObject
{
    Q_OBJECT

    // Hour-long events from 09:00, one an hour.
    static QStringList eventsFromNine(int count)
    {
        QStringList events;
        for (int i = 0; i < count; ++i)
            events << timed(QStringLiteral("Event %1").arg(i),
                QStringLiteral("20240312T%1").arg(9 + i, 2, 10, QChar('0')) + "0000");
        return events;
    }

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<JournalLibrary> m_library;
    std::unique_ptr<HelperServices> m_services;
    std::unique_ptr<EventStore> m_events;
    std::unique_ptr<SourceViewController> m_sidebar;

    QString calendarFile() const { return m_root->filePath(QStringLiteral("calendars/personal.ics")); }

    // Saved the way desktops do, by renaming a new file over the old one.
    void writeCalendar(const QStringList &events)
    {
        const QString file = calendarFile();
        QVERIFY(CalendarText::writeFile(file + QStringLiteral("~"), CalendarText::calendar(events).toUtf8()));
        QCOMPARE(
            std::rename(QFile::encodeName(file + QStringLiteral("~")).constData(), QFile::encodeName(file).constData()),
            0);
    }

    SourceViewController &makeSidebar(int height = 700)
    {
        m_services = std::make_unique<HelperServices>();
        m_services->startWeather();
        EventStore::Sources sources;
        sources.dataHome = m_root->filePath(QStringLiteral("data"));
        sources.configHome = m_root->filePath(QStringLiteral("config"));
        sources.calendarFiles = { QFileInfo(calendarFile()).absolutePath() };
        m_events = std::make_unique<EventStore>(sources);
        m_sidebar = std::make_unique<SourceViewController>(
            m_library->store(), SourceViewController::Services { m_services->weather.get(), m_events.get() });
        m_sidebar->resize(240, height);
        m_sidebar->show();
        [this] { QTRY_VERIFY(m_sidebar->events()); }();
        return *m_sidebar;
    }

    QStringList shownTitles() const { return TestSupport::shownEventTitles(*m_sidebar); }

    // What the table's cells show, row by row, spacer rows included.
    QStringList cellTitles() const
    {
        QStringList titles;
        for (int row = 0; row < m_sidebar->eventTableView()->rowCount(); ++row) {
            auto *cell = qobject_cast<EventCellView *>(m_sidebar->eventTableView()->cellWidget(row, 0));
            titles << (cell ? cell->eventTitle()->text() : QStringLiteral("(none)"));
        }
        return titles;
    }

private Q_SLOTS:
    void initTestCase() { qputenv("TZ", "Europe/Berlin"); }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        m_library = std::make_unique<JournalLibrary>();
        Clock::shared().freeze(QDateTime(QDate(2024, 3, 12), QTime(10, 0), Qt::LocalTime).toUTC());
    }

    void cleanup()
    {
        m_sidebar.reset();
        m_events.reset();
        m_services.reset();
        m_library.reset();
        m_root.reset();
        Clock::shared().unfreeze();
    }

    // The table grows by a row and its spacing per event, with a spacer row above and below, as far as
    // the room the journals leave empty: here every event shows whole, without scrolling.
    void tableArea_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<qreal>("height");
        QTest::newRow("none") << 0 << 0.0;
        QTest::newRow("one") << 1 << 31.0;
        QTest::newRow("four") << 4 << 88.0;
        QTest::newRow("five") << 5 << 107.0;
        QTest::newRow("six") << 6 << 126.0;
        QTest::newRow("nine") << 9 << 183.0;
    }

    void tableArea()
    {
        QFETCH(int, count);
        QFETCH(qreal, height);
        writeCalendar(eventsFromNine(count));
        SourceViewController &sidebar = makeSidebar();
        QCOMPARE(sidebar.events()->size(), count);
        QCOMPARE(sidebar.numberOfRowsInTableView(), count ? count + 2 : 0);
        QCOMPARE(sidebar.eventTableView()->rowCount(), sidebar.numberOfRowsInTableView());
        QTRY_COMPARE(sidebar.eventTableHeight(), height);
        QTRY_COMPARE(sidebar.eventTableView()->height(), int(height));
        if (count == 0)
            return;
        QCOMPARE(sidebar.tableViewHeightOfRow(0), 4.0);
        QCOMPARE(sidebar.tableViewHeightOfRow(1), 17.0);
        QCOMPARE(sidebar.tableViewHeightOfRow(count + 1), 4.0);
        // The rows are as high as that, spacing under each event row: every event shows whole.
        QTableWidget *table = sidebar.eventTableView();
        QCOMPARE(table->rowHeight(0), 4);
        QCOMPARE(table->rowHeight(1), 19);
        QCOMPARE(table->rowHeight(count + 1), 4);
        QCOMPARE(table->verticalScrollBar()->maximum(), 0);
        for (int row = 0; row < count + 2; ++row)
            QVERIFY(!sidebar.tableViewShouldSelectRow(row));
        QCOMPARE(sidebar.eventTableView()->selectionMode(), QAbstractItemView::NoSelection);
        QVERIFY(!sidebar.findChild<QLabel *>(QStringLiteral("moreEventsLabel"))->isVisible());
    }

    // The table takes no more than the room the journals leave empty, keeping half a row's height
    // there to drop journals on, and never less than 100 points: with many journals, or a short window, it
    // scrolls from 100 points on, as the journals do.
    void tableLeavesTheJournalsTheirRows_data()
    {
        QTest::addColumn<int>("journals");
        QTest::addColumn<int>("sidebarHeight");
        QTest::newRow("a short window") << 0 << 520;
        QTest::newRow("many journals") << 40 << 700;
    }

    void tableLeavesTheJournalsTheirRows()
    {
        QFETCH(int, journals);
        QFETCH(int, sidebarHeight);
        for (int i = 0; i < journals; ++i)
            QVERIFY(!TestSupport::addFolder(m_library->store(), QStringLiteral("Journal %1").arg(i)).isEmpty());
        writeCalendar(eventsFromNine(12));
        SourceViewController &sidebar = makeSidebar(sidebarHeight);
        const qreal wanted = 19.0 * 12 + 12.0;
        SourceOutlineView *outline = sidebar.outlineView();
        const auto spare = [outline] {
            const QModelIndex last = outline->model()->index(outline->model()->rowCount() - 1, 0);
            return outline->viewport()->height() - outline->visualRect(last).bottom() - 1;
        };
        const int row = outline->visualRect(outline->model()->index(0, 0)).height();
        if (journals == 0) {
            // As much as there is room for: the journals keep theirs and half a row below them.
            QTRY_VERIFY(sidebar.eventTableHeight() > 100.0);
            QTRY_COMPARE(spare(), (row + 1) / 2);
            QVERIFY(sidebar.eventTableHeight() < wanted);
            QCOMPARE(outline->verticalScrollBar()->maximum(), 0);
        } else {
            QTest::qWait(0);
            QCoreApplication::processEvents();
            QCOMPARE(sidebar.eventTableHeight(), 100.0);
            QVERIFY(outline->verticalScrollBar()->maximum() > 0);
        }
        QVERIFY(sidebar.eventTableView()->verticalScrollBar()->maximum() > 0);

        // A taller window gives the events the room, up to all of their rows.
        sidebar.resize(240, 1200);
        QTRY_COMPARE(sidebar.eventTableHeight(), journals == 0 ? wanted : 100.0);
    }

    // The journals keep half a row below them to drop journals on, at every text size (their rows are
    // 20, 24 and 32 points high), and the events take the rest: seven of them show whole, also when
    // the size changes while the sidebar shows. (At Large the seventh was cut behind a scroll bar while
    // a whole row and the label's margin, some 40 px, stayed empty above the events.)
    void tableGrowsIntoTheRoomAtEveryTextSize_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("changedWhileShown");
        for (int size : { 0, 1, 2 }) {
            QTest::addRow("size %d", size) << size << false;
            QTest::addRow("size %d, changed while shown", size) << size << true;
        }
    }

    void tableGrowsIntoTheRoomAtEveryTextSize()
    {
        QFETCH(int, size);
        QFETCH(bool, changedWhileShown);
        UserDefaults &defaults = UserDefaults::standard();
        const auto restore = qScopeGuard([&] { defaults.remove(UserDefaultsKeys::UITextSize); });
        defaults.setValue(UserDefaultsKeys::UITextSize, changedWhileShown ? (size == 2 ? 0 : 2) : size);
        writeCalendar(eventsFromNine(7));
        SourceViewController &sidebar = makeSidebar(520);
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        if (changedWhileShown)
            defaults.setValue(UserDefaultsKeys::UITextSize, size);
        SourceOutlineView *outline = sidebar.outlineView();
        const auto row = [outline] { return outline->visualRect(outline->model()->index(0, 0)).height(); };
        QTRY_COMPARE(row(), (QList<int> { 20, 24, 32 }.at(size)));
        const auto spare = [outline] {
            const QModelIndex last = outline->model()->index(outline->model()->rowCount() - 1, 0);
            return outline->viewport()->height() - outline->visualRect(last).bottom() - 1;
        };
        QTRY_COMPARE(sidebar.eventTableHeight(), 19.0 * 7 + 12.0);
        QTRY_COMPARE(sidebar.eventTableView()->verticalScrollBar()->maximum(), 0);
        QVERIFY2(spare() >= (row() + 1) / 2, qPrintable(QStringLiteral("%1 left below the journals").arg(spare())));
        QCOMPARE(outline->verticalScrollBar()->maximum(), 0);
    }

    // A timed event shows its start in the program's short time style (ctest runs in the C locale), an
    // all-day one no time; texts are shown as plain text.
    void rowsShowTitleAndTime()
    {
        writeCalendar({ timed(QStringLiteral("<b>Dentist</b>"), QStringLiteral("20240312T143000")),
            allDay(QStringLiteral("Holiday"), QStringLiteral("20240312")) });
        SourceViewController &sidebar = makeSidebar();
        QCOMPARE(shownTitles(), (QStringList { "Holiday", "<b>Dentist</b>" }));
        auto *holiday = qobject_cast<EventCellView *>(sidebar.eventTableView()->cellWidget(1, 0));
        auto *dentist = qobject_cast<EventCellView *>(sidebar.eventTableView()->cellWidget(2, 0));
        QVERIFY(holiday && dentist);
        QCOMPARE(holiday->eventTitle()->text(), QStringLiteral("Holiday"));
        QVERIFY(holiday->eventTime()->text().isEmpty());
        QCOMPARE(dentist->eventTitle()->textFormat(), Qt::PlainText);
        QCOMPARE(dentist->eventTime()->text(), QStringLiteral("2:30\u202fPM"));
        QCOMPARE(sidebar.eventTableView()->item(2, 0)->data(Qt::AccessibleTextRole).toString(),
            QStringLiteral("<b>Dentist</b>, 2:30\u202fPM"));
    }

    // A day with an event every minute lists its earliest events only, and says how many more there
    // are; a title too long for its row ends in "…", and one longer than any row is cut.
    void crowdedDaysAreBounded()
    {
        writeCalendar(
            { QStringLiteral("BEGIN:VEVENT\r\nUID:minutely\r\nSUMMARY:Every minute\r\nDTSTART:20240312T000000\r\n"
                             "DURATION:PT1M\r\nRRULE:FREQ=MINUTELY;COUNT=1440\r\nEND:VEVENT\r\n"),
                timed(QStringLiteral("Long ") + QString(5000, u'x'), QStringLiteral("20240312T000000")) });
        SourceViewController &sidebar = makeSidebar();
        QCOMPARE(sidebar.events()->size(), CalendarLimits::maximumEvents);
        QCOMPARE(sidebar.eventTableView()->rowCount(), CalendarLimits::maximumEvents + 2);
        QCOMPARE(sidebar.events()->at(1).title,
            QStringLiteral("Long ") + QString(CalendarLimits::maximumTitleLength - 5, u'x'));
        auto *more = sidebar.findChild<QLabel *>(QStringLiteral("moreEventsLabel"));
        QVERIFY(more->isVisible());
        QCOMPARE(more->text(), QStringLiteral("1,341 more event(s)"));

        auto *cell = qobject_cast<EventCellView *>(sidebar.eventTableView()->cellWidget(2, 0));
        QVERIFY(cell);
        EventTitleLabel *title = cell->eventTitle();
        QCOMPARE(title->text(), sidebar.events()->at(1).title);
        QVERIFY(title->width() > 0);
        QVERIFY2(title->shownText().startsWith(QStringLiteral("Long x")) && title->shownText().endsWith(u'\u2026'),
            qPrintable(title->shownText()));
        QVERIFY(title->fontMetrics().horizontalAdvance(title->shownText()) <= title->contentsRect().width());
    }

    // A change to the calendar shows without anything done in the sidebar, and at midnight the next
    // day's events show.
    void followsTheCalendarAndTheDay()
    {
        writeCalendar({ timed(QStringLiteral("Today"), QStringLiteral("20240312T090000")),
            timed(QStringLiteral("Tomorrow"), QStringLiteral("20240313T000000")) });
        SourceViewController &sidebar = makeSidebar();
        QCOMPARE(shownTitles(), QStringList { "Today" });
        writeCalendar({ timed(QStringLiteral("Today"), QStringLiteral("20240312T090000")),
            timed(QStringLiteral("Also today"), QStringLiteral("20240312T100000")),
            timed(QStringLiteral("Tomorrow"), QStringLiteral("20240313T000000")) });
        QTRY_COMPARE(shownTitles(), (QStringList { "Today", "Also today" }));
        QCOMPARE(cellTitles(), (QStringList { "", "Today", "Also today", "" }));

        // The cells are used again; none keeps a text it no longer stands for.
        Clock::shared().advance(14 * 3600 * 1000);
        QTRY_COMPARE(shownTitles(), QStringList { "Tomorrow" });
        QCOMPARE(cellTitles(), (QStringList { "", "Tomorrow", "" }));
        QCOMPARE(sidebar.eventTableHeight(), 31.0);
    }

    // Events kept at either end keep their rows and cells; rows come and go between them.
    void keptEventsKeepTheirRows()
    {
        const auto at = [](const char *title, const char *time) {
            return timed(QString::fromLatin1(title), QStringLiteral("20240312T") + QString::fromLatin1(time));
        };
        writeCalendar({ at("A", "090000"), at("B", "100000"), at("C", "110000") });
        SourceViewController &sidebar = makeSidebar();
        QTableWidget *table = sidebar.eventTableView();
        QWidget *c = table->cellWidget(3, 0);
        writeCalendar({ at("Early", "080000"), at("A", "090000"), at("B", "100000"), at("C", "110000") });
        QTRY_COMPARE(shownTitles(), (QStringList { "Early", "A", "B", "C" }));
        QCOMPARE(cellTitles(), (QStringList { "", "Early", "A", "B", "C", "" }));
        QCOMPARE(table->cellWidget(4, 0), c);
        writeCalendar({ at("Early", "080000"), at("C", "110000") });
        QTRY_COMPARE(shownTitles(), (QStringList { "Early", "C" }));
        QCOMPARE(cellTitles(), (QStringList { "", "Early", "C", "" }));
        QCOMPARE(table->cellWidget(2, 0), c);
        QCOMPARE(table->item(2, 0)->data(Qt::AccessibleTextRole).toString(), QStringLiteral("C, 11:00\u202fAM"));
        QCOMPARE(table->rowHeight(2), table->rowHeight(1));
    }

    // On the day the clocks go forward the day has 23 hours: the next day's first hour is not today.
    void shortDayEndsAtTheNextDay()
    {
        Clock::shared().freeze(QDateTime(QDate(2024, 3, 31), QTime(12, 0), Qt::LocalTime).toUTC());
        writeCalendar({ timed(QStringLiteral("Late"), QStringLiteral("20240331T233000")),
            timed(QStringLiteral("After midnight"), QStringLiteral("20240401T003000")) });
        makeSidebar();
        QCOMPARE(shownTitles(), QStringList { "Late" });
    }
};

QTEST_MAIN(tst_SourceEvents)
#include "tst_SourceEvents.moc"
