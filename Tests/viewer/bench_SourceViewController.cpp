// SPDX-License-Identifier: MIT
// The journal sidebar over a large library: 1,000 journals nested five deep and 50,000 entries.
// Times building the journal tree (the model alone, and the whole sidebar with its views) and
// selecting a journal, which includes the calendar marks query. Prints medians in milliseconds.
// Records are written straight through the record layer, so building the library takes seconds.
#include "platform/WriteTransaction.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/IdentifierPrefixes.h"
#include "store/JournalReads.h"
#include "store/NoteManager.h"
#include "store/RealmFolder.h"
#include "store/RealmManager.h"
#include "store/RealmNote.h"
#include "support/BenchmarkTiming.h"
#include "support/MemoryKeychain.h"
#include "support/QuietSidebarHost.h"
#include "viewer/SourceOutlineModel.h"
#include "viewer/SourceViewController.h"
#include "viewer/SourceViewControllerDelegate.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdio>

using BenchmarkTiming::medianMilliseconds;

namespace {

// Fills a new library with 1,000 journals and 50,000 entries in one write transaction, then times
// the sidebar over it. Journals form chains of five, and the last journal of each chain is kept as
// a deep target for selection. A sidebar is built and shown once. Each figure is the median of 15
// runs of one step: reloading its outline model, building and showing a second sidebar, and
// selecting journals. The last line counts the marked days of All Journals.
constexpr int JournalCount = 1000;
constexpr int Depth = 5;
constexpr int EntryCount = 50000;

using Host = TestSupport::QuietSidebarHost;

}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MemoryKeychain keychain;
    ScopedKeychain scopedKeychain(keychain);
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));

    NoteManager store;
    if (!store.createDatabase(QStringLiteral("benchmark password"))) {
        std::printf("could not create a library\n");
        return 1;
    }
    RealmManager &realm = *store.realmManager();
    // A fixed seed gives the same journal names, entry placement, dates and favourites on every
    // run.
    QRandomGenerator random(11);
    // Chains of five: each fifth journal starts at the top level, the next four each go one deeper.
    QStringList journals;
    QStringList deepest;
    {
        WriteTransaction transaction(*realm.realm());
        std::optional<RealmFolder> parent;
        for (int i = 0; i < JournalCount; ++i) {
            // Every fifth journal clears the parent, so it starts a new top-level chain. For
            // example, journal 0 is at the top, 1 to 4 each nest under the one before, and 5
            // starts again. That makes 200 chains and 200 deepest journals.
            if (i % Depth == 0)
                parent.reset();
            const QString identifier = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::folder());
            // The returned folder becomes the parent of the next journal in the chain. An empty
            // result means the add failed.
            parent = realm.records().addFolder(
                identifier, QStringLiteral("Journal %1").arg(random.bounded(100000)), parent, FolderType::Regular);
            if (!parent) {
                std::printf("could not add a journal\n");
                return 1;
            }
            journals << identifier;
            if (i % Depth == Depth - 1)
                deepest << identifier;
        }
        // Ten 365-day years in milliseconds is 315,360,000,000, beyond 32 bits, hence the 64-bit
        // arithmetic. Dates fall from 2016 onward over that span.
        const qint64 tenYears = 10LL * 365 * 86400 * 1000;
        const qint64 start = QDateTime(QDate(2016, 1, 1), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
        for (int i = 0; i < EntryCount; ++i) {
            RealmNote note;
            note.identifier = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::note());
            // Most entries in the user's journals, a tenth in Unfiled.
            note.folderIdentifier
                = i % 10 == 0 ? HardcodedFolderIdentifiers::unfiled() : journals.at(random.bounded(JournalCount));
            note.summary = QStringLiteral("entry %1").arg(i);
            note.dateAssigned
                = QDateTime::fromMSecsSinceEpoch(start + qint64(random.bounded(tenYears)), QTimeZone::utc());
            note.dateCreated = note.dateAssigned;
            note.dateEdited = note.dateAssigned;
            note.timeZoneIdentifier = QStringLiteral("UTC");
            // About one entry in ten is a favourite.
            note.favorite = random.bounded(10) == 0;
            realm.realm()->add(note);
        }
        // Nothing from the loops above is stored until this commit. If it fails, the benchmark
        // stops before any timing.
        if (!transaction.commit()) {
            std::printf("could not fill the library\n");
            return 1;
        }
    }
    std::printf("%d journals nested %d deep, %d entries\n", JournalCount, Depth, EntryCount);

    const int runs = 15;
    SourceViewController sidebar(store);
    Host host;
    sidebar.setDelegate(&host);
    sidebar.resize(260, 800);
    sidebar.show();
    // One pass of the event loop lets the first show settle before any step is timed.
    QCoreApplication::processEvents();

    // Only the model is rebuilt; the shown views are kept.
    const double model = medianMilliseconds(runs, [&] { sidebar.outlineModel()->reload(); });
    std::printf("build the journal tree (model): %.2f ms\n", model);
    const double whole = medianMilliseconds(runs, [&] {
        // A fresh sidebar each run, without a delegate, so its whole construction and first show
        // are timed.
        SourceViewController built(store);
        built.resize(260, 800);
        built.show();
        QCoreApplication::processEvents();
    });
    std::printf("build the sidebar and show it: %.2f ms\n", whole);

    int next = 0;
    // The counter walks through the 200 deepest journals, so each of the 15 runs selects a
    // different one.
    const double selectDeep = medianMilliseconds(runs, [&] {
        sidebar.selectFolderWithIdentifier(deepest.at(next++ % deepest.size()));
        QCoreApplication::processEvents();
    });
    std::printf("select a journal five deep (expanding its parents, with its marks): %.2f ms\n", selectDeep);
    const double selectAll = medianMilliseconds(runs, [&] {
        sidebar.selectFolderWithIdentifier(HardcodedFolderIdentifiers::all());
        QCoreApplication::processEvents();
    });
    std::printf("select All Journals (marks of every entry): %.2f ms\n", selectAll);
    const double selectUnfiled = medianMilliseconds(runs, [&] {
        // Selecting All Journals first makes Unfiled a change of selection on every run. The time
        // includes both selections.
        sidebar.selectFolderWithIdentifier(HardcodedFolderIdentifiers::all());
        sidebar.selectFolderWithIdentifier(HardcodedFolderIdentifiers::unfiled());
        QCoreApplication::processEvents();
    });
    std::printf("select All Journals, then Unfiled (5,000 entries): %.2f ms\n", selectUnfiled);
    // The size is the number of distinct days carrying a mark, read straight from the store.
    std::printf("marks of All Journals: %lld days\n",
        qint64(store.journals().assignedDates(HardcodedFolderIdentifiers::all())->size()));
    return 0;
}
