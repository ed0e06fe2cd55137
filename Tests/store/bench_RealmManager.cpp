// SPDX-License-Identifier: MIT
// Query costs of the journal database at 10,000 and 100,000 entries in 50 journals with tags, each
// entry with about 2 KB of searchable text. Records are written straight through the record layer
// (no side files), so building a library takes seconds. Prints one line per figure, the median of
// several runs.
#include "platform/Crypto.h"
#include "platform/WriteTransaction.h"
#include "store/EntryReads.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/IdentifierPrefixes.h"
#include "store/JournalReads.h"
#include "store/RealmManager.h"
#include "support/BenchmarkTiming.h"
#include "support/RandomText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

const QString All = HardcodedFolderIdentifiers::all();
const QString Unfiled = HardcodedFolderIdentifiers::unfiled();
const QString Trash = HardcodedFolderIdentifiers::trash();
// Indices 0 and 1 are Unfiled and Trash, and indices 2 to 49 are the user's journals. The All
// folder is added on its own and is not counted here.
constexpr int JournalCount = 50; // Unfiled, Trash and 48 of the user's
constexpr int TagCount = 20;

QString journalIdentifier(int index)
{
    if (index == 0)
        return Unfiled;
    if (index == 1)
        return Trash;
    // The number is zero-padded to four digits, so index 7 gives "Folder-0007".
    return QStringLiteral("Folder-%1").arg(index, 4, 10, QLatin1Char('0'));
}

// Twenty words make the pool for RandomText::words, so the searchable text repeats a small
// vocabulary.
const QStringList Vocabulary = QStringLiteral(
    "morning walk river coffee letter garden winter quiet station market evening rain harbour "
    "mountain friend book window lamp bridge orchard")
                                      .split(QLatin1Char(' '));

// This holds what run needs to reopen the library and sample it: the file, its key, and every
// entry identifier in insertion order.
struct Library
{
    QString path;
    SecureBytes key;
    QStringList noteIdentifiers;
};

Library build(const QString &directory, int entries)
{
    // The key is 64 random bytes. The Content and Attachment paths are handed over, but build
    // writes no side files into them.
    Library library { directory + QStringLiteral("/Database.realm"), Crypto::randomBytes(64), {} };
    RealmManager manager(library.key, library.path, directory + QStringLiteral("/Content"),
                         directory + QStringLiteral("/Attachment"));
    if (!manager.connect())
        qFatal("cannot create the library");
    // The generator is seeded with the entry count, so each size gets the same words, dates,
    // favorites and tags on every run.
    QRandomGenerator random(entries);
    QElapsedTimer timer;
    timer.start();
    ObjectDatabase &db = *manager.realm();
    // Every record goes into this one transaction, committed at the end. If the commit fails, the
    // benchmark stops.
    WriteTransaction transaction(db);
    manager.records().addFolder(All, QStringLiteral("All Journals"), std::nullopt, FolderType::All);
    for (int j = 0; j < JournalCount; ++j) {
        const FolderType type = j == 0 ? FolderType::Unfiled : (j == 1 ? FolderType::Trash : FolderType::Regular);
        manager.records().addFolder(journalIdentifier(j), QStringLiteral("Journal %1").arg(j), std::nullopt, type);
    }
    for (int t = 0; t < TagCount; ++t)
        manager.records().addTag(QStringLiteral("Tag-%1").arg(t), QStringLiteral("tag %1").arg(t));

    // Ten years in milliseconds, 315,360,000,000, which needs 64 bits. Dates fall between
    // 2015-01-01 and that span later.
    const qint64 tenYears = 10LL * 365 * 86400 * 1000;
    const qint64 start = QDateTime(QDate(2015, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    auto assign = [&](const QString &tag, const QString &note) {
        RealmTagAssignment assignment;
        assignment.identifier
            = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::tagAssignment());
        assignment.tagIdentifier = tag;
        assignment.noteIdentifier = note;
        db.add(assignment);
    };
    for (int i = 0; i < entries; ++i) {
        RealmNote note;
        // Real identifiers are random: their order has nothing to do with insertion order.
        note.identifier = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::note());
        // Entries are dealt round-robin, so at 10,000 each journal, Trash included, holds 200.
        note.folderIdentifier = journalIdentifier(i % JournalCount);
        note.searchable = RandomText::words(random, Vocabulary, 2048);
        note.summary = note.searchable.left(200);
        note.dateAssigned = QDateTime::fromMSecsSinceEpoch(start + qint64(random.bounded(tenYears)), Qt::UTC);
        note.dateCreated = note.dateAssigned;
        note.dateEdited = note.dateAssigned;
        note.timeZoneIdentifier = QStringLiteral("Europe/Berlin");
        // About one entry in ten is a favorite.
        note.favorite = random.bounded(10) == 0;
        if (!db.add(note))
            qFatal("cannot add an entry: %s", qPrintable(db.lastError().description()));
        // Each entry gets a content record but no content file.
        RealmContent content;
        content.identifier = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::content());
        content.noteIdentifier = note.identifier;
        db.add(content);
        // Tag-0 goes on every third entry (3,334 of 10,000) and Tag-1 on every fifth (2,000).
        // Multiples of 15 carry both.
        if (i % 3 == 0)
            assign(QStringLiteral("Tag-0"), note.identifier);
        if (i % 5 == 0)
            assign(QStringLiteral("Tag-1"), note.identifier);
        // bounded(18) gives 0 to 17, so each entry also gets one of Tag-2 to Tag-19.
        assign(QStringLiteral("Tag-%1").arg(2 + random.bounded(TagCount - 2)), note.identifier);
        library.noteIdentifiers << note.identifier;
    }
    if (!transaction.commit())
        qFatal("cannot commit the library");
    std::printf("  built %d entries in %lld ms (%.0f MB)\n", entries, timer.elapsed(),
                double(QFileInfo(library.path).size()) / 1e6);
    return library;
}

using Figures = QList<std::pair<QString, double>>;

Figures run(const QString &directory, int entries)
{
    std::printf("%d entries\n", entries);
    const Library library = build(directory, entries);
    Figures figures;
    // count is shared by every figure: each piece of work sets it, and report prints the value the
    // last run left.
    qsizetype count = 0;
    // Runs the work, then prints its median time with what the last run counted.
    auto report = [&](const QString &name, const QString &unit, int runs, const std::function<void()> &work) {
        const double ms = BenchmarkTiming::medianMilliseconds(runs, work);
        figures.append({ name, ms });
        std::printf("  %-32s %9.2f ms  %s\n", qPrintable(name), ms,
                    unit.isEmpty() ? "" : qPrintable(QStringLiteral("%1 %2").arg(count).arg(unit)));
    };

    // Each of the 7 runs makes a new manager before the assignment releases the previous one. The
    // last manager stays open for every later figure.
    std::unique_ptr<RealmManager> manager;
    report(QStringLiteral("open (key + probe)"), {}, 7, [&] {
        manager = std::make_unique<RealmManager>(library.key, library.path, directory + QStringLiteral("/Content"),
                                                 directory + QStringLiteral("/Attachment"));
        if (!manager->connect())
            qFatal("cannot open the library");
    });
    // Journal 7 is a regular journal, holding 200 identifiers at 10,000 entries and 2,000 at
    // 100,000.
    report(QStringLiteral("noteIdentifiers of one journal"), QStringLiteral("identifiers"), 7,
        [&] { count = JournalReads(manager.get()).noteIdentifiers(journalIdentifier(7))->size(); });
    report(QStringLiteral("allRealmNotes"), QStringLiteral("records"), 5,
        [&] { count = EntryReads(manager.get()).allNotes()->size(); });
    // value_or counts a failed read as zero records instead of stopping.
    report(QStringLiteral("realmNotesWithTags, two tags"), QStringLiteral("records"), 5, [&] {
        count = EntryReads(manager.get())
                    .notesWithTags({ QStringLiteral("Tag-0"), QStringLiteral("Tag-1") })
                    .value_or(QList<Note>())
                    .size();
    });
    report(QStringLiteral("assignedDates of All"), QStringLiteral("days"), 7,
        [&] { count = JournalReads(manager.get()).assignedDates(All)->size(); });
    report(QStringLiteral("assignedDates of one journal"), QStringLiteral("days"), 7,
        [&] { count = JournalReads(manager.get()).assignedDates(journalIdentifier(7))->size(); });

    // Per-entry lookups that editing, copying and emptying the Trash make.
    QRandomGenerator random(7);
    // 1,000 identifiers are drawn with replacement from a generator seeded with 7, so the same
    // positions are sampled at both sizes.
    QStringList sample;
    for (int i = 0; i < 1000; ++i)
        sample << library.noteIdentifiers.at(random.bounded(int(library.noteIdentifiers.size())));
    report(QStringLiteral("1000 x realmContent"), {}, 5, [&] {
        for (const QString &identifier : sample)
            manager->records().realmContent(identifier);
    });
    report(QStringLiteral("1000 x realmTagAssignments"), {}, 5, [&] {
        for (const QString &identifier : sample)
            manager->records().realmTagAssignments(identifier);
    });
    return figures;
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // This fixes the process's time zone so that local dates come out the same on any machine.
    qputenv("TZ", "Europe/Berlin");
    // Both temporary directories, and the libraries in them, are removed when main returns.
    QTemporaryDir small, large;
    const Figures atTenThousand = run(small.path(), 10000);
    const Figures atHundredThousand = run(large.path(), 100000);
    std::printf("cost at 100,000 / cost at 10,000 (target: at most 12x)\n");
    // The loop starts at 1, which leaves the open figure out of the ratios. For example, 30 ms
    // against 3 ms prints 10.0x, within the 12x target for ten times the entries.
    for (qsizetype i = 1; i < atTenThousand.size(); ++i)
        std::printf("  %-32s %6.1fx\n", qPrintable(atTenThousand.at(i).first),
                    atHundredThousand.at(i).second / atTenThousand.at(i).second);
    return 0;
}
