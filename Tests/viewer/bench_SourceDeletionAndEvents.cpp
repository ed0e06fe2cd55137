// SPDX-License-Identifier: MIT
// The sidebar's two heavy paths. Deleting 20 journals nested five deep that hold 10,000 entries,
// with two viewer windows open, beside moving the same number of entries to the Trash from the
// entry list in the same run (medians of three rounds each). And today's events from a calendar of
// 5,000 events, 200 of them recurring (some endlessly since 2000): the worker's first read and a
// later read, and the longest step the main thread spends on the answer. Prints milliseconds.
#include "list/ListViewController.h"
#include "platform/Clock.h"
#include "platform/EventStore.h"
#include "platform/NotificationCenter.h"
#include "platform/WriteTransaction.h"
#include "store/IdentifierPrefixes.h"
#include "store/JournalReads.h"
#include "store/NoteManager.h"
#include "store/RealmFolder.h"
#include "store/RealmManager.h"
#include "store/RealmNote.h"
#include "store/SaveRequest.h"
#include "support/BenchmarkTiming.h"
#include "support/CalendarText.h"
#include "support/MemoryKeychain.h"
#include "viewer/SourceViewController.h"
#include "viewer/ViewerStoryboard.h"
#include "viewer/WindowController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Spread evenly over the 20 journals addTree makes, this gives 500 entries in each.
constexpr int EntryCount = 10000;

// Holds the identifier of the top journal, whose deletion takes every other journal with it, and
// the identifiers of all entries, for the move to the Trash.
struct Tree
{
    QString root;
    QStringList entries;
};

// 1 + 2 + 4 + 8 + 5 journals over five levels, 500 entries in each.
Tree addTree(NoteManager &store)
{
    RealmManager &realm = *store.realmManager();
    Tree tree;
    WriteTransaction transaction(*realm.realm());
    QList<RealmFolder> level;
    QStringList journals;
    // These counts sum to 20. A journal's parent is level.at(i % level.size()). At depth 1 both
    // journals go under the root. At depth 4, journals 0 to 4 go under the first five of the eight
    // depth-3 journals, and the last three get none.
    const int perLevel[] = { 1, 2, 4, 8, 5 };
    for (int depth = 0; depth < 5; ++depth) {
        QList<RealmFolder> next;
        for (int i = 0; i < perLevel[depth]; ++i) {
            std::optional<RealmFolder> parent;
            // At depth 0 the level is still empty, so the root gets no parent.
            if (!level.isEmpty())
                parent = level.at(i % level.size());
            const QString identifier = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::folder());
            next << *realm.records().addFolder(
                identifier, QStringLiteral("Journal %1.%2").arg(depth).arg(i), parent, FolderType::Regular);
            journals << identifier;
        }
        level = next;
    }
    // The first identifier added is the depth-0 journal, which every other journal sits below.
    tree.root = journals.first();
    const QDateTime start(QDate(2020, 1, 1), QTime(12, 0), Qt::UTC);
    for (int i = 0; i < EntryCount; ++i) {
        RealmNote note;
        note.identifier = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::note());
        // Entries are dealt out round-robin: entry 0 goes to the root, entry 19 to the last
        // depth-4 journal, and entry 20 to the root again.
        note.folderIdentifier = journals.at(i % journals.size());
        note.summary = QStringLiteral("entry %1").arg(i);
        // Entries are one hour apart from noon UTC on 1 January 2020, so entry 9999 falls 9999
        // hours later.
        note.dateAssigned = start.addSecs(qint64(i) * 3600);
        note.dateCreated = note.dateAssigned;
        note.dateEdited = note.dateAssigned;
        note.timeZoneIdentifier = QStringLiteral("UTC");
        realm.realm()->add(note);
        tree.entries << note.identifier;
    }
    transaction.commit();
    return tree;
}

// The first 200 events recur. Odd i start in 2000 and even i a year before today. They repeat
// weekly unless i % 3 is 0, which makes them daily. Only multiples of 4 get an end date. For
// example, i=7 is weekly from 2000-01-03 at 15:00 with no end.
QString eventText(int i, const QDate &today)
{
    QString lines;
    if (i < 200) {
        // Daily, weekly and endless rules, some since 2000.
        const QDate start = i % 2 ? QDate(2000, 1, 3) : today.addYears(-1);
        lines = QStringLiteral("DTSTART;TZID=Europe/Berlin:%1T%2\r\nDURATION:PT45M\r\nRRULE:FREQ=%3%4\r\n")
                    .arg(start.toString(QStringLiteral("yyyyMMdd")),
                        QStringLiteral("%1").arg(8 + i % 10, 2, 10, QChar('0')) + "0000",
                        i % 3 ? QStringLiteral("WEEKLY") : QStringLiteral("DAILY"),
                        i % 4 == 0 ? QStringLiteral(";UNTIL=20991231T000000Z") : QString());
    } else {
        // The rest are single one-hour events spread from 350 days before today to 349 after. Only
        // i % 700 == 350 lands on today: 350, 1050, … 4550, which is seven events.
        const QDate date = today.addDays(i % 700 - 350);
        lines = QStringLiteral("DTSTART;TZID=Europe/Berlin:%1T%2\r\nDTEND;TZID=Europe/Berlin:%1T%3\r\n")
                    .arg(date.toString(QStringLiteral("yyyyMMdd")),
                        QStringLiteral("%1").arg(8 + i % 10, 2, 10, QChar('0')) + "0000",
                        QStringLiteral("%1").arg(9 + i % 10, 2, 10, QChar('0')) + "0000");
    }
    // %1 fills both the UID and the summary with i.
    return QStringLiteral("BEGIN:VEVENT\r\nUID:event-%1\r\nSUMMARY:Event %1\r\n%2END:VEVENT\r\n").arg(i).arg(lines);
}

}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    // The config folder sits inside the same temporary folder, so settings from other runs are not
    // read.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dataHome.filePath(QStringLiteral("config"))));
    QApplication app(argc, argv);
    MemoryKeychain keychain;
    ScopedKeychain scopedKeychain(keychain);
    NoteManager &store = NoteManager::shared();
    if (!store.createDatabase(QStringLiteral("benchmark password"))) {
        std::printf("could not create a library\n");
        return 1;
    }
    const QString trash = *store.journals().trashFolderIdentifier();

    // Two viewer windows on All Journals, the first with the tree's root selected, as a user deletes it.
    const auto round = [&](bool deleteJournals) {
        // Each round adds a fresh tree of 20 journals and 10,000 entries, so deletions and moves
        // always start from the same shape.
        const Tree tree = addTree(store);
        std::unique_ptr<WindowController> first(qobject_cast<WindowController *>(
            ViewerStoryboard::instantiateController(ViewerStoryboard::Viewer, QStringLiteral("WindowController"))));
        std::unique_ptr<WindowController> second(qobject_cast<WindowController *>(
            ViewerStoryboard::instantiateController(ViewerStoryboard::Viewer, QStringLiteral("WindowController"))));
        first->show();
        second->show();
        second->selectFolderWithIdentifier(*store.journals().allFolderIdentifier());
        // In the move round the first window shows All Journals, so the entries are moved from the
        // list rather than from a selected journal.
        first->selectFolderWithIdentifier(deleteJournals ? tree.root : *store.journals().allFolderIdentifier());
        // Lets the windows finish showing and selecting before the timer starts, so that work is
        // not counted.
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        if (deleteJournals)
            first->sourceViewController()->deleteFolderWithIdentifier(tree.root);
        else
            first->listViewController()->moveNotesWithIdentifiersToDestinationFolderIdentifier(tree.entries, trash);
        // nsecsElapsed divided by 1e6 gives milliseconds with fractions, which elapsed() would
        // round away.
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        // The Trash is emptied after the time is taken, so emptying is never counted.
        SaveRequest empty;
        empty.emptyTrash();
        store.executeSaveRequest(empty);
        return elapsed;
    };
    std::vector<double> deletions;
    std::vector<double> moves;
    // Deletion and move rounds alternate, three of each, and each list is reduced to its median.
    for (int i = 0; i < 3; ++i) {
        deletions.push_back(round(true));
        moves.push_back(round(false));
    }
    const double deletion = BenchmarkTiming::median(deletions);
    const double move = BenchmarkTiming::median(moves);
    std::printf("delete 20 journals five deep holding %d entries, two windows: %.1f ms\n", EntryCount, deletion);
    std::printf("move %d entries to the Trash from the list, two windows: %.1f ms\n", EntryCount, move);
    // Above 1, deleting the journals took longer than moving the same entries.
    std::printf("ratio: %.2f\n", deletion / move);

    // Today's events.
    const QDate today = QDate::currentDate();
    QString fiveThousand;
    for (int i = 0; i < 5000; ++i)
        fiveThousand += eventText(i, today);
    QString calendar = CalendarText::calendar(fiveThousand);
    const QString file = dataHome.filePath(QStringLiteral("calendars/big.ics"));
    CalendarText::writeFile(file, calendar.toUtf8());
    EventStore::Sources sources = EventStore::Sources::fromEnvironment({ file });
    EventStore events(sources);
    const QDateTime start = today.startOfDay();
    const QDateTime end = today.addDays(1).startOfDay();
    // The answer arrives through the callback, so the loop waits for new events until it runs. The
    // time therefore covers the worker's read and the delivery to the main thread. The count adds
    // the events returned and found.more.
    const auto query = [&] {
        QElapsedTimer timer;
        timer.start();
        bool done = false;
        int count = 0;
        events.eventsMatching(start, end, &events, [&](const EventStore::Events &found) {
            done = true;
            count = int(found.events.size() + found.more);
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return std::pair(double(timer.nsecsElapsed()) / 1e6, count);
    };
    // The first query is the cold read. The nine after it are reduced to a median.
    const auto [cold, count] = query();
    std::vector<double> warm;
    for (int i = 0; i < 9; ++i)
        warm.push_back(query().first);
    std::printf("today's events from 5,000 (%d today): first read %.1f ms, later reads %.1f ms\n", count, cold,
        BenchmarkTiming::median(warm));

    // A change to the file: the worker reads it again; the main thread's longest step meanwhile.
    SourceViewController sidebar(store, SourceViewController::Services { nullptr, &events });
    sidebar.resize(260, 800);
    sidebar.show();
    std::vector<double> mainSteps;
    std::vector<double> refreshes;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer total;
        total.start();
        // The events shown before the change, so the loop below can tell when the sidebar shows
        // new ones.
        const auto before = sidebar.events();
        // One more event today each time, written as calendar programs write: a new file renamed
        // over the old one.
        calendar.insert(calendar.lastIndexOf(QStringLiteral("END:VCALENDAR")),
            QStringLiteral(
                "BEGIN:VEVENT\r\nUID:added-%1\r\nSUMMARY:Added %1\r\nDTSTART;VALUE=DATE:%2\r\nEND:VEVENT\r\n")
                .arg(i)
                .arg(today.toString(QStringLiteral("yyyyMMdd"))));
        // QSaveFile writes a new file and renames it over the old one on commit, as the comment
        // above describes.
        QSaveFile replacement(file);
        replacement.open(QIODevice::WriteOnly);
        replacement.write(calendar.toUtf8());
        replacement.commit();
        double longest = 0;
        bool seen = false;
        QObject observer;
        NotificationCenter::defaultCenter().addObserver(
            &observer, EventStoreNotifications::EventStoreChanged, [&seen](const Notification &) { seen = true; });
        // Runs one event-loop step at a time until the store has announced a change and the
        // sidebar's events differ, keeping the longest step seen.
        while (!seen || sidebar.events() == before) {
            QElapsedTimer step;
            step.start();
            QCoreApplication::processEvents();
            longest = std::max(longest, double(step.nsecsElapsed()) / 1e6);
            // Gives up after ten seconds, so a change that never shows does not hang the run. That
            // round then records about ten seconds.
            if (total.elapsed() > 10000)
                break;
        }
        // Subtracts the settle time, leaving only what follows it. Were the settle time 500 ms, a
        // total of 560 ms would record 60.
        refreshes.push_back(double(total.nsecsElapsed()) / 1e6 - EventStore::changeSettleMSecs);
        mainSteps.push_back(longest);
    }
    std::printf("after a change: shown %.1f ms after the settle time; longest main-thread step %.2f ms\n",
        BenchmarkTiming::median(refreshes), BenchmarkTiming::median(mainSteps));
    return 0;
}
