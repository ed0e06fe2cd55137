// SPDX-License-Identifier: MIT
// The entry list over a library of 5,000 and of 50,000 entries with 2 KB of text each: the full load
// (store read, rows, month groups, arranging and the first journal filter), one re-sort, and one
// search keystroke (two words) before and after the folded search texts are in place. Prints the
// median of several runs in milliseconds.
#include "list/ListViewController.h"
#include "platform/ArrayController.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "support/BenchmarkTiming.h"
#include "support/JournalLibrary.h"
#include "support/RandomText.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <cstdio>

namespace {

const QStringList Vocabulary = QStringLiteral(
    "morning walk river coffee letter garden winter quiet station market evening rain harbour "
    "mountain friend book window lamp bridge orchard Café Ärger naïve")
                                      .split(QLatin1Char(' '));

void run(int entries)
{
    JournalLibrary library;
    QStringList journals { HardcodedFolderIdentifiers::unfiled(), HardcodedFolderIdentifiers::trash() };
    for (int i = 0; i < 48; ++i)
        journals << library.addFolder(QStringLiteral("Journal %1").arg(i));
    QRandomGenerator random(entries);
    const qint64 start = QDateTime(QDate(2015, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    QList<JournalLibrary::Entry> batch;
    for (int i = 0; i < entries; ++i) {
        JournalLibrary::Entry entry;
        entry.folderIdentifier = journals.at(i % journals.size());
        entry.searchable = RandomText::words(random, Vocabulary, 2048);
        entry.summary = entry.searchable.left(200);
        entry.dateAssigned = QDateTime::fromMSecsSinceEpoch(start + qint64(random.bounded(10 * 365 * 86400)) * 1000, Qt::UTC);
        entry.favorite = random.bounded(10) == 0;
        batch.append(entry);
    }
    library.addEntries(batch);
    std::printf("%d entries\n", entries);
    std::fflush(stdout);

    auto report = [](const char *name, double ms) {
        std::printf("  %-44s %9.2f ms\n", name, ms);
        std::fflush(stdout);
    };
    const QString all = HardcodedFolderIdentifiers::all();
    report("store read of every entry (floor)", BenchmarkTiming::medianMilliseconds(5, [&] { library.store().allNotes(); }));
    report("store read, one entry at a time", BenchmarkTiming::medianMilliseconds(5, [&] {
        library.store().forEachNote([](const Note &) { return true; });
    }));
    report("store read in parallel slices (the list's)", BenchmarkTiming::medianMilliseconds(5, [&] {
        library.store().forEachNoteInSlices(4, [](int, const Note &) {});
    }));
    report("full load and first journal filter", BenchmarkTiming::medianMilliseconds(5, [&] {
        ListViewController list(library.store());
        list.setRepresentedFolderIdentifier(all);
        list.updateFilterPredicateForFolderWithIdentifier(all, true);
    }));

    ListViewController list(library.store());
    list.resize(320, 800);
    list.show();
    list.setRepresentedFolderIdentifier(all);
    list.updateFilterPredicateForFolderWithIdentifier(all, true);

    QElapsedTimer sinceLoad;
    sinceLoad.start();
    // The first keystroke right after the load, before the workers have folded the texts.
    QElapsedTimer timer;
    timer.start();
    list.searchTextField()->setText(QStringLiteral("river caf"));
    list.updateFilterAction();
    report("keystroke before folding is done (one run)", double(timer.nsecsElapsed()) / 1e6);
    list.searchTextField()->clear();
    list.updateFilterAction();
    if (!list.searchTextsFolded())
        QSignalSpy(&list, &ListViewController::searchTextsFoldingFinished).wait(60000);
    report("every search text folded, from the load's end", double(sinceLoad.nsecsElapsed()) / 1e6);

    bool ascending = false;
    report("re-sort (direction change)", BenchmarkTiming::medianMilliseconds(9, [&] {
        ascending = !ascending;
        list.setSortFieldDirection(
            SortField::DateAssigned, ascending ? SortDirection::Ascending : SortDirection::Descending);
    }));
    report("re-sort (by creation date and back)", BenchmarkTiming::medianMilliseconds(9, [&] {
        ascending = !ascending;
        list.setSortFieldDirection(ascending ? SortField::DateCreated : SortField::DateAssigned, SortDirection::Descending);
    }));
    list.setSortFieldDirection(SortField::DateAssigned, SortDirection::Descending);
    int step = 0;
    const QStringList queries { QStringLiteral("river caf"), QStringLiteral("river cafe"), QStringLiteral("garden naive") };
    report("keystroke, two words, folded texts cached", BenchmarkTiming::medianMilliseconds(9, [&] {
        list.searchTextField()->setText(queries.at(step++ % queries.size()));
        list.updateFilterAction();
    }));
    std::printf("  (%lld rows shown for the last query)\n", qint64(list.arrangedObjects().size() - list.groupRowCount()));
}

}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Entry counts may be given on the command line; 5,000 and 50,000 otherwise.
    QList<int> counts;
    for (int i = 1; i < argc; ++i) {
        if (const int count = QByteArray(argv[i]).toInt(); count > 0)
            counts.append(count);
    }
    for (int entries : counts.isEmpty() ? QList<int> { 5000, 50000 } : counts)
        run(entries);
    return 0;
}
