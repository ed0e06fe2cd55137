// SPDX-License-Identifier: MIT
// The month calendar's marks in the sidebar: the days with entries of the journal shown, read on a
// worker, again when entries are added, and said to be unknown while they cannot be read.
#include "platform/Clock.h"
#include "shared/StartOfDay.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/NoteManager.h"
#include "store/SaveRequest.h"
#include "support/QuietSidebarHost.h"
#include "support/ReadFailingNoteManager.h"
#include "support/SidebarFixture.h"
#include "viewer/MiniCalendarView.h"
#include "viewer/SourceCalendarMarks.h"
#include "viewer/SourceOutlineView.h"
#include "viewer/SourceViewController.h"

#include <QAccessible>
#include <QLabel>
#include <QTest>
#include <QThreadPool>

namespace {

const QString All = HardcodedFolderIdentifiers::all();
const QString Unfiled = HardcodedFolderIdentifiers::unfiled();
const QString Trash = HardcodedFolderIdentifiers::trash();
using Read = TestSupport::ReadFailingRealmManager::Read;

}

class tst_SourceCalendarMarks : public QObject, private TestSupport::SidebarFixture
{
    Q_OBJECT

    TestSupport::QuietSidebarHost m_host;

private Q_SLOTS:
    void init() { QVERIFY(openStore(std::make_unique<TestSupport::ReadFailingNoteManager>(), m_host)); }

    void cleanup()
    {
        Clock::shared().unfreeze();
        closeStore();
    }

    void calendarMarks()
    {
        const QString journal = addFolder(QStringLiteral("journal"));
        const QString elsewhere = addFolder(QStringLiteral("elsewhere"));
        const QTimeZone utc = QTimeZone::utc();
        const QDateTime plainDay(QDate(2026, 3, 4), QTime(9, 0), utc);
        const QDateTime favoriteDay(QDate(2026, 3, 5), QTime(18, 30), utc);
        addNote(journal, plainDay, false);
        addNote(journal, favoriteDay, true);
        addNote(elsewhere, QDateTime(QDate(2026, 3, 6), QTime(9, 0), utc), false);
        makeSidebar();
        QVERIFY(m_sidebar->assignedDates().isEmpty());

        m_sidebar->selectFolderWithIdentifier(journal);
        const QMap<QDateTime, bool> expected { { startOfDay(plainDay), false }, { startOfDay(favoriteDay), true } };
        QCOMPARE(m_sidebar->assignedDates(), expected);
        // Any moment of a marked day answers for that day.
        MiniCalendarView *calendar = m_sidebar->miniCalendarView();
        QCOMPARE(m_sidebar->miniCalendarViewNoteStatusForDate(calendar, favoriteDay.addSecs(3600)),
            (MiniCalendarViewDelegate::NoteStatus { true, true }));
        QCOMPARE(m_sidebar->miniCalendarViewNoteStatusForDate(calendar, startOfDay(plainDay)),
            (MiniCalendarViewDelegate::NoteStatus { true, false }));
        QCOMPARE(m_sidebar->miniCalendarViewNoteStatusForDate(calendar, plainDay.addDays(3)),
            (MiniCalendarViewDelegate::NoteStatus {}));

        // New entries: another journal's marks nothing; a plain one keeps a favourite day's heart.
        addNote(elsewhere, QDateTime(QDate(2026, 3, 7), QTime(9, 0), utc), true);
        addNote(journal, favoriteDay.addSecs(60), false);
        QCOMPARE(m_sidebar->assignedDates(), expected);
        const QDateTime newDay(QDate(2026, 3, 8), QTime(9, 0), utc);
        const QString added = addNote(journal, newDay, true);
        QCOMPARE(m_sidebar->assignedDates().value(startOfDay(newDay)), true);

        // All Journals: every entry outside the Trash.
        m_sidebar->selectFolderWithIdentifier(All);
        QCOMPARE(m_sidebar->assignedDates().size(), 5);
        QVERIFY(execute([&](SaveRequest &r) { r.copyNotes({ added }, Trash); }));
        const QDateTime outsideDay(QDate(2026, 3, 9), QTime(9, 0), utc);
        addNote(Trash, outsideDay, false);
        QCOMPARE(m_sidebar->assignedDates().size(), 5);
        addNote(Unfiled, outsideDay, false);
        QCOMPARE(m_sidebar->assignedDates().size(), 6);

        // Updates recompute from the store; with nothing selected there are no marks.
        m_sidebar->selectFolderWithIdentifier(journal);
        QVERIFY(execute([&](SaveRequest &r) { r.moveNotes({ added }, elsewhere); }));
        QCOMPARE(m_sidebar->assignedDates(), expected);
        m_sidebar->outlineView()->selectionModel()->clearSelection();
        QVERIFY(execute([&](SaveRequest &r) { r.moveNotes({ added }, journal); }));
        QVERIFY(m_sidebar->assignedDates().isEmpty());
    }

    // With All Journals shown, an entry added while journals cannot be read marks its day: the
    // sidebar knows the type of the journal it shows without asking the store.
    void allJournalsMarksWhileJournalsCannotBeRead()
    {
        makeSidebar();
        m_sidebar->selectFolderWithIdentifier(All);
        QVERIFY(m_sidebar->assignedDates().isEmpty());
        const QDateTime day(QDate(2026, 3, 4), QTime(9, 0), QTimeZone::utc());
        m_store->failing->insert(Read::Folder);
        QVERIFY(!addNote(Unfiled, day, true).isEmpty());
        m_store->failing->clear();
        QCOMPARE(m_sidebar->assignedDates(), (QMap<QDateTime, bool> { { startOfDay(day), true } }));
    }

    // The calendar's days are read on another thread; an entry added meanwhile is marked too.
    void daysReadOnAnotherThread()
    {
        const QString journal = addFolder(QStringLiteral("journal"));
        const QTimeZone utc = QTimeZone::utc();
        const QDateTime plainDay(QDate(2026, 3, 4), QTime(9, 0), utc);
        const QDateTime favoriteDay(QDate(2026, 3, 5), QTime(18, 30), utc);
        addNote(journal, plainDay, false);
        makeSidebar();
        m_sidebar->selectFolderWithIdentifier(journal);
        MiniCalendarView *calendar = m_sidebar->miniCalendarView();
        const auto status
            = [&](const QDateTime &date) { return m_sidebar->miniCalendarViewNoteStatusForDate(calendar, date); };
        // Not there until the read comes back.
        QCOMPARE(status(plainDay), MiniCalendarViewDelegate::NoteStatus());
        QTRY_COMPARE(status(plainDay), (MiniCalendarViewDelegate::NoteStatus { true, false }));

        m_sidebar->selectFolderWithIdentifier(addFolder(QStringLiteral("other")));
        m_sidebar->selectFolderWithIdentifier(journal);
        addNote(journal, favoriteDay, true);
        QTRY_COMPARE(status(plainDay), (MiniCalendarViewDelegate::NoteStatus { true, false }));
        QTRY_COMPARE(status(favoriteDay), (MiniCalendarViewDelegate::NoteStatus { true, true }));
    }

    // A new entry marks its day at once, not when the days have been read again: a plain one keeps a
    // favourite's mark, one of another journal marks nothing, and a read begun before it came (its
    // result still on its way) does not take the mark away.
    void aNewEntryMarksItsDayAtOnce()
    {
        const QString journal = addFolder(QStringLiteral("journal"));
        const QString elsewhere = addFolder(QStringLiteral("elsewhere"));
        const QTimeZone utc = QTimeZone::utc();
        const QDateTime favoriteDay(QDate(2026, 3, 5), QTime(18, 30), utc);
        const QString moved = addNote(journal, favoriteDay, true);
        makeSidebar();
        m_sidebar->selectFolderWithIdentifier(journal);
        const SourceCalendarMarks *marks = m_sidebar->findChild<SourceCalendarMarks *>();
        QVERIFY(marks);
        QTRY_VERIFY(!marks->isReadingOrDue());
        MiniCalendarView *calendar = m_sidebar->miniCalendarView();
        const auto status
            = [&](const QDateTime &date) { return m_sidebar->miniCalendarViewNoteStatusForDate(calendar, date); };
        const MiniCalendarViewDelegate::NoteStatus plain { true, false };
        const MiniCalendarViewDelegate::NoteStatus favorite { true, true };

        const QDateTime newDay(QDate(2026, 3, 8), QTime(9, 0), utc);
        QVERIFY(!addNote(journal, newDay, false).isEmpty());
        QCOMPARE(status(newDay), plain);
        QVERIFY(!addNote(journal, favoriteDay.addSecs(60), false).isEmpty());
        QCOMPARE(status(favoriteDay), favorite);
        const QDateTime otherDay(QDate(2026, 3, 9), QTime(9, 0), utc);
        QVERIFY(!addNote(elsewhere, otherDay, true).isEmpty());
        QCOMPARE(status(otherDay), MiniCalendarViewDelegate::NoteStatus());
        QTRY_VERIFY(!marks->isReadingOrDue());
        QCOMPARE(status(newDay), plain);

        // A read that has found the days, its result not yet taken, when an entry comes.
        QVERIFY(execute([&](SaveRequest &r) { r.moveNotes({ moved }, elsewhere); }));
        QVERIFY(marks->isReadingOrDue());
        QCoreApplication::processEvents(); // the read starts on the worker
        QThreadPool::globalInstance()->waitForDone();
        const QDateTime lateDay(QDate(2026, 3, 10), QTime(9, 0), utc);
        QVERIFY(!addNote(journal, lateDay, true).isEmpty());
        QCOMPARE(status(lateDay), favorite);
        QCoreApplication::processEvents(); // the earlier read's days arrive
        QCOMPARE(status(lateDay), favorite);
        QTRY_VERIFY(!marks->isReadingOrDue());
        QCOMPARE(status(lateDay), favorite);
        QCOMPARE(status(favoriteDay), plain);
        QCOMPARE(status(newDay), plain);
    }

    // Days that cannot be read are no days without entries: a notice above the calendar says so, as
    // do the calendar and its days to screen readers. It stays while reads fail and goes with the
    // first that works.
    void calendarSaysWhenItsDaysCannotBeRead()
    {
        Clock::shared().freeze(QDateTime(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc()));
        const QString journal = addFolder(QStringLiteral("journal"));
        const QDateTime day(QDate(2026, 3, 4), QTime(9, 0), QTimeZone::utc());
        addNote(journal, day, false);
        makeSidebar();
        QVERIFY(QTest::qWaitForWindowExposed(m_sidebar.get()));
        QLabel *notice = m_sidebar->calendarNotice();
        MiniCalendarView *calendar = m_sidebar->miniCalendarView();
        QAccessibleInterface *calendarAccessible = QAccessible::queryAccessibleInterface(calendar);
        QVERIFY(calendarAccessible);
        const auto dayDescription = [&] {
            const QList<MiniCalendarView::Day> days = calendar->days();
            for (int index = 0; index < days.size(); ++index) {
                if (days.at(index).date == startOfDay(day))
                    return calendarAccessible->child(calendarAccessible->childCount() - int(days.size()) + index)
                        ->text(QAccessible::Description);
            }
            return QString();
        };
        QVERIFY(!notice->isVisible());

        m_store->failing->insert(Read::FolderOfType);
        m_sidebar->selectFolderWithIdentifier(journal);
        // Found by the read on the worker.
        QTRY_VERIFY(notice->isVisible());
        QCOMPARE(notice->text(), QStringLiteral("The days with entries could not be read."));
        QCOMPARE(calendarAccessible->text(QAccessible::Description), notice->text());
        QCOMPARE(dayDescription(), QStringLiteral("Not known whether it has entries"));
        QCOMPARE(m_sidebar->miniCalendarViewNoteStatusForDate(calendar, day), MiniCalendarViewDelegate::NoteStatus());

        // Read again a while later: still failing, still said.
        const SourceCalendarMarks *marks = m_sidebar->findChild<SourceCalendarMarks *>();
        QVERIFY(marks);
        Clock::shared().advance(SourceViewController::assignedDatesRetryInterval);
        QTRY_VERIFY(!marks->isReadingOrDue());
        QVERIFY(notice->isVisible());
        m_store->failing->clear();
        Clock::shared().advance(SourceViewController::assignedDatesRetryInterval);
        QTRY_VERIFY(!notice->isVisible());
        QVERIFY(calendarAccessible->text(QAccessible::Description).isEmpty());
        QCOMPARE(m_sidebar->miniCalendarViewNoteStatusForDate(calendar, day),
            (MiniCalendarViewDelegate::NoteStatus { true, false }));
        QCOMPARE(dayDescription(), QStringLiteral("Entries"));
    }

    // The calendar paints the marks it has: neither a paint nor a press nor the retry of days that
    // could not be read reads on the window's thread; the days are read on the worker. (Read on the
    // window's thread, the retry waited for a busy library and then read the whole journal, started
    // from inside the calendar's paint.)
    void daysAreNeverReadOnTheWindowsThread()
    {
        Clock::shared().freeze(QDateTime(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc()));
        const QString journal = addFolder(QStringLiteral("journal"));
        const QString elsewhere = addFolder(QStringLiteral("elsewhere"));
        const QDateTime day(QDate(2026, 3, 4), QTime(9, 0), QTimeZone::utc());
        const QString note = addNote(journal, day, false);
        makeSidebar();
        QVERIFY(QTest::qWaitForWindowExposed(m_sidebar.get()));
        MiniCalendarView *calendar = m_sidebar->miniCalendarView();
        QLabel *notice = m_sidebar->calendarNotice();
        const auto status = [&] { return m_sidebar->miniCalendarViewNoteStatusForDate(calendar, day); };

        const SourceCalendarMarks *marks = m_sidebar->findChild<SourceCalendarMarks *>();
        QVERIFY(marks);

        // A worker's read fails: the retry reads on the worker again, and gets them.
        m_store->failing->insert(Read::FolderOfType);
        m_sidebar->selectFolderWithIdentifier(journal);
        QTRY_VERIFY(notice->isVisible());
        *m_store->failing = { Read::AssignedDates };
        calendar->repaint();
        QVERIFY(notice->isVisible());
        Clock::shared().advance(SourceViewController::assignedDatesRetryInterval);
        QTRY_VERIFY(!notice->isVisible());
        QCOMPARE(status(), (MiniCalendarViewDelegate::NoteStatus { true, false }));

        // Entries change: the paint that follows and a press or a key on the calendar go by the marks
        // shown, and the worker brings the new.
        QVERIFY(execute([&](SaveRequest &r) { r.moveNotes({ note }, elsewhere); }));
        QVERIFY(marks->isReadingOrDue());
        calendar->repaint();
        QTest::mouseClick(calendar, Qt::LeftButton, Qt::NoModifier, calendar->rect().center());
        QTest::keyClick(calendar, Qt::Key_Right);
        QVERIFY(!notice->isVisible());
        QTRY_COMPARE(status(), MiniCalendarViewDelegate::NoteStatus());
        QVERIFY(!notice->isVisible());
        QVERIFY(!m_sidebar->assignedDatesUnreadable());
    }
};

QTEST_MAIN(tst_SourceCalendarMarks)
#include "tst_SourceCalendarMarks.moc"
