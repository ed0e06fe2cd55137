// SPDX-License-Identifier: MIT
// The entry list over the benchmark libraries (written as the editor writes entries; 10,000 and
// 50,000 entries unless counts are given): the load until the window can show the list (for a large
// library the outline of every entry) and until every row has all its fields, the background read
// between the two (wall and CPU time, and keystrokes and scrolls while it runs), re-sorts, a change of
// the time zone, and search keystrokes, narrow and broad ("l", "li", "lig" over every entry). Prints
// medians in milliseconds, and the resident memory the rows hold. Each count runs over both kinds of
// library texts, made-up words and dictionary words (realistic), unless --texts made-up or --texts
// dictionary picks one.
//
// With --memory N --texts KIND it only loads the list once in a fresh process and prints the
// process's memory and where the heap bytes of the rows go. With --keystrokes ROUNDS it only times
// the search keystrokes, each the median of that many rounds. With --library N [KIND] it only makes sure the N-entry library of that kind (made-up unless named)
// exists and prints its data directory; with
// --quiet-launch CONFIG_DIR it writes the program's settings there so that a launch asks no question
// about updates (both for Tools/measure-list).
#include "list/InterfaceNote.h"
#include "list/ListViewController.h"
#include "platform/ArrayController.h"
#include "platform/CompactTextStore.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemEventNotifications.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsKeys.h"
#include "store/EntryScans.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/NoteManager.h"
#include "support/BenchmarkLibrary.h"
#include "support/BenchmarkTiming.h"
#include "support/MemoryKeychain.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <malloc.h>

namespace {

// A figure of /proc/self/status in KiB ("VmRSS:", "VmHWM:").
long statusKib(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toLong();
    }
    return -1;
}

long residentKib()
{
    return statusKib("VmRSS:");
}

double processCpuMilliseconds()
{
    timespec time {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return double(time.tv_sec) * 1e3 + double(time.tv_nsec) / 1e6;
}

// Bytes the heap hands out now (every arena, and the blocks mapped on their own).
double heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

// Where the heap bytes of the list's rows go, per entry: each part made alone from the library's
// entries and held while the heap is measured. Runs after the list was loaded once, so that the
// shared vocabulary holds the library's words already.
void memoryByItem(NoteManager &store, int entries)
{
    const auto perEntry = [&](double bytes) { return bytes / entries; };
    const auto rowsOf = [&](InterfaceNote::Fields fields) {
        QList<InterfaceNotePointer> rows;
        InterfaceNote::StringPool pool;
        store.scans().forEachNote([&](const Note &note) {
            rows.append(std::make_shared<InterfaceNote>(note, &pool, fields));
            return true;
        });
        return rows;
    };
    std::printf("  heap bytes an entry, by item (each made alone):\n");
    double start = heapInUse();
    const QList<InterfaceNotePointer> rows = rowsOf(InterfaceNote::Fields::Outline);
    const double outline = heapInUse() - start;
    std::printf("    %-54s %8.0f B\n", "row without its texts (object, identifier, dates)", perEntry(outline));
    start = heapInUse();
    {
        const QList<InterfaceNotePointer> whole = rowsOf(InterfaceNote::Fields::All);
        std::printf("    %-54s %8.0f B\n", "texts (search codes, summary)", perEntry(heapInUse() - start - outline));
    }
    {
        CompactTextStore texts;
        start = heapInUse();
        store.scans().forEachNote([&](const Note &note) {
            texts.encode(note.searchable.toUtf8());
            return true;
        });
        std::printf("    %-54s %8.0f B (%u words)\n", "vocabulary of the search texts", perEntry(heapInUse() - start),
            texts.wordCount());
    }
    start = heapInUse();
    {
        ArrayController controller;
        controller.setContent(InterfaceNote::objects(rows));
        std::printf("    %-54s %8.0f B\n", "list arrangement (ArrayController)", perEntry(heapInUse() - start));
    }
    start = heapInUse();
    {
        QHash<QString, InterfaceNotePointer> byIdentifier;
        for (const InterfaceNotePointer &row : rows)
            byIdentifier.insert(row->identifier(), row);
        std::printf("    %-54s %8.0f B\n", "rows by identifier", perEntry(heapInUse() - start));
    }
}

// File by file, without a list of a folder's files (tens of thousands of them would count in the
// process's peak memory).
bool copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QDirIterator files(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    while (files.hasNext()) {
        const QFileInfo info = files.nextFileInfo();
        const QString target = to + QLatin1Char('/') + info.fileName();
        if (info.isDir() ? !copyTree(info.filePath(), target) : !QFile::copy(info.filePath(), target))
            return false;
    }
    return true;
}

void report(const char *name, double ms)
{
    std::printf("  %-56s %9.2f ms\n", name, ms);
    std::fflush(stdout);
}

void waitForAllFields(ListViewController &list)
{
    if (!list.searchTextsFolded())
        QSignalSpy(&list, &ListViewController::searchTextsFoldingFinished).wait(120000);
}

// The list on the screen, showing every entry of the library.
void showAllEntries(ListViewController &list, const QString &all)
{
    list.resize(320, 800);
    list.show();
    if (!QTest::qWaitForWindowExposed(&list))
        std::printf("the list was not shown\n");
    list.setRepresentedFolderIdentifier(all);
    list.updateFilterPredicateForFolderWithIdentifier(all, true);
}

// A copy of the benchmark library in a home of its own, opened with a keychain of its own.
struct OpenedLibrary
{
    OpenedLibrary(int entries, BenchmarkLibrary::Texts texts)
        : made(copyInto(home, BenchmarkLibrary::dataHome(entries, texts)))
    {
        if (!made)
            std::printf("%d entries: the library could not be made\n", entries);
        else if (!(opened = store.openDatabase(BenchmarkLibrary::password())))
            std::printf("%d entries: the library does not open\n", entries);
        else
            std::printf("%d entries, %s texts\n", entries, qPrintable(BenchmarkLibrary::textsName(texts)));
    }

    static bool copyInto(const QTemporaryDir &home, const QString &fixture)
    {
        if (fixture.isEmpty() || !copyTree(fixture, home.path()))
            return false;
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        return true;
    }

    QTemporaryDir home;
    bool made = false;
    MemoryKeychain keychain;
    const ScopedKeychain scopedKeychain { keychain };
    NoteManager store;
    bool opened = false;
};

// The process's memory once the list shows every row with all its fields, in a process that did
// nothing before (--memory), and then where the heap bytes go.
void measureMemory(int entries, BenchmarkLibrary::Texts texts)
{
    OpenedLibrary library(entries, texts);
    if (!library.opened)
        return;
    NoteManager &store = library.store;
    const double heapBefore = heapInUse();
    {
        ListViewController list(store);
        showAllEntries(list, HardcodedFolderIdentifiers::all());
        waitForAllFields(list);
        QCoreApplication::processEvents();
        const auto mib = [](long kib) { return double(kib) / 1024; };
        std::printf("  %-56s %9.1f MiB\n", "resident memory with the list loaded", mib(residentKib()));
        std::printf("  %-56s %9.1f MiB\n", "peak resident memory (VmHWM)", mib(statusKib("VmHWM:")));
        std::printf("  %-56s %9.1f MiB\n", "heap bytes in use for the list", (heapInUse() - heapBefore) / 1048576);
    }
    memoryByItem(store, entries);
}

// Search keystrokes and scrolls, each followed by a paint, while the rows read their remaining
// fields in the background: the longest and the median of those that ran during the read, and the
// longest time the event loop went without turning.
void keystrokesDuringRead(NoteManager &store, const QString &all)
{
    ListViewController list(store);
    showAllEntries(list, all);
    const QStringList queries { QStringLiteral("l"), QStringLiteral("li"), QStringLiteral("lig"), QStringLiteral("ligh"),
        QStringLiteral("light"), QStringLiteral("ligh"), QStringLiteral("lig"), QStringLiteral("li"),
        QStringLiteral("l"), QString() };
    QList<double> keys;
    QList<double> scrolls;
    double longestTurn = 0;
    QElapsedTimer turn;
    turn.start();
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestTurn = std::max(longestTurn, double(turn.nsecsElapsed()) / 1e6);
        turn.restart();
    });
    ticker.start(0);
    QScrollBar *scroller = list.tableView()->verticalScrollBar();
    for (int step = 0; !list.searchTextsFolded(); ++step) {
        QElapsedTimer timer;
        timer.start();
        if (step % 3 == 2) {
            scroller->setValue(scroller->value() + scroller->pageStep());
            list.tableView()->viewport()->repaint();
            scrolls << double(timer.nsecsElapsed()) / 1e6;
        } else {
            list.searchTextField()->setText(queries.at((step - step / 3) % queries.size()));
            list.updateFilterAction();
            list.repaint();
            keys << double(timer.nsecsElapsed()) / 1e6;
        }
        // A person's next key comes a few frames later.
        turn.restart();
        QElapsedTimer pause;
        pause.start();
        while (pause.elapsed() < 50 && !list.searchTextsFolded())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ticker.stop();
    const auto median = [](const QList<double> &times) {
        return times.isEmpty() ? 0.0 : BenchmarkTiming::median({ times.cbegin(), times.cend() });
    };
    const auto longest = [](const QList<double> &times) {
        return times.isEmpty() ? 0.0 : *std::max_element(times.cbegin(), times.cend());
    };
    std::printf("  during the background read: %lld keystrokes, %lld scrolls\n", qint64(keys.size()), qint64(scrolls.size()));
    report("  keystroke and paint during the read (median)", median(keys));
    report("  keystroke and paint during the read (longest)", longest(keys));
    report("  scroll by a page and paint during the read (median)", median(scrolls));
    report("  scroll by a page and paint during the read (longest)", longest(scrolls));
    report("  longest event loop turn during the read", longestTurn);
}

// Search keystrokes as a person types: the query grows by one letter, then shrinks again, and the
// window paints before the next one. Each keystroke's figures are the medians of the rounds; the CPU
// time is that of every thread (the filter runs on several). Each round starts with no filter
// remembered, so that the growing query is tested as when typed the first time.
void searchKeystrokes(ListViewController &list, int rounds)
{
    const QStringList queries { QStringLiteral("l"), QStringLiteral("li"), QStringLiteral("lig"), QStringLiteral("ligh"),
        QStringLiteral("light"), QStringLiteral("ligh"), QStringLiteral("lig"), QStringLiteral("li"),
        QStringLiteral("l"), QString() };
    QList<QList<double>> filtered(queries.size()), painted(queries.size()), cpu(queries.size());
    QList<qsizetype> tested(queries.size()), shown(queries.size());
    for (int round = 0; round < rounds; ++round) {
        list.arrayController().rearrangeObjects();
        for (qsizetype i = 0; i < queries.size(); ++i) {
            const double cpuBefore = processCpuMilliseconds();
            QElapsedTimer timer;
            timer.start();
            list.searchTextField()->setText(queries[i]);
            list.updateFilterAction();
            const double filter = double(timer.nsecsElapsed()) / 1e6;
            list.repaint();
            painted[i] << double(timer.nsecsElapsed()) / 1e6 - filter;
            filtered[i] << filter;
            cpu[i] << processCpuMilliseconds() - cpuBefore;
            tested[i] = list.arrayController().lastFilterTestCount();
            shown[i] = list.arrangedObjects().size() - list.groupRowCount();
        }
    }
    const auto median = [](const QList<double> &values) {
        return BenchmarkTiming::median({ values.cbegin(), values.cend() });
    };
    for (qsizetype i = 0; i < queries.size(); ++i) {
        std::printf("  (filter %.2f ms, paint %.2f ms, CPU %.2f ms, %lld rows tested; the first time %.2f ms)\n",
            median(filtered[i]), median(painted[i]), median(cpu[i]), qint64(tested[i]),
            filtered[i].first() + painted[i].first());
        const QByteArray name = QStringLiteral("keystroke to '%1' and paint (%2 entries shown)")
                                    .arg(queries[i])
                                    .arg(shown[i])
                                    .toUtf8();
        QList<double> total;
        for (qsizetype r = 0; r < filtered[i].size(); ++r)
            total << filtered[i][r] + painted[i][r];
        report(name.constData(), median(total));
    }
}

// Only the search keystrokes, over a list whose rows have all their fields.
void measureKeystrokes(int entries, BenchmarkLibrary::Texts texts, int rounds)
{
    OpenedLibrary library(entries, texts);
    if (!library.opened)
        return;
    std::printf("  search keystrokes, medians of %d rounds\n", rounds);
    ListViewController list(library.store);
    showAllEntries(list, HardcodedFolderIdentifiers::all());
    waitForAllFields(list);
    searchKeystrokes(list, rounds);
}

// Only the keystrokes and scrolls during the background read, a few rounds of them.
void measureDuringRead(int entries, BenchmarkLibrary::Texts texts, int rounds)
{
    OpenedLibrary library(entries, texts);
    if (!library.opened)
        return;
    for (int round = 0; round < rounds; ++round)
        keystrokesDuringRead(library.store, HardcodedFolderIdentifiers::all());
}

void run(int entries, BenchmarkLibrary::Texts texts)
{
    OpenedLibrary library(entries, texts);
    if (!library.opened)
        return;
    NoteManager &store = library.store;
    const QString all = HardcodedFolderIdentifiers::all();

    report("store read, one entry at a time",
        BenchmarkTiming::medianMilliseconds(3, [&] { store.scans().forEachNote([](const Note &) { return true; }); }));
    report("store read of the outline (identifier, journal, date, mark)", BenchmarkTiming::medianMilliseconds(3, [&] {
        store.scans().forEachNoteOutline([](qint64, const Note &) { return true; });
    }));
    report("load until the list can be shown (first journal filter)", BenchmarkTiming::medianMilliseconds(5, [&] {
        ListViewController list(store);
        list.setRepresentedFolderIdentifier(all);
        list.updateFilterPredicateForFolderWithIdentifier(all, true);
    }));
    QList<double> cpu;
    report("load until every row has all its fields", BenchmarkTiming::medianMilliseconds(3, [&] {
        const double before = processCpuMilliseconds();
        ListViewController list(store);
        list.setRepresentedFolderIdentifier(all);
        list.updateFilterPredicateForFolderWithIdentifier(all, true);
        waitForAllFields(list);
        cpu << processCpuMilliseconds() - before;
    }));
    std::sort(cpu.begin(), cpu.end());
    report("  its CPU time over every thread (median)", cpu.at(cpu.size() / 2));
    QList<double> readWall;
    QList<double> readCpu;
    for (int i = 0; i < 3; ++i) {
        ListViewController list(store);
        list.setRepresentedFolderIdentifier(all);
        list.updateFilterPredicateForFolderWithIdentifier(all, true);
        const double before = processCpuMilliseconds();
        QElapsedTimer timer;
        timer.start();
        waitForAllFields(list);
        readWall << double(timer.nsecsElapsed()) / 1e6;
        readCpu << processCpuMilliseconds() - before;
    }
    std::sort(readWall.begin(), readWall.end());
    std::sort(readCpu.begin(), readCpu.end());
    report("background read after the list can be shown (median)", readWall.at(1));
    report("  its CPU time over every thread (median)", readCpu.at(1));
    keystrokesDuringRead(store, all);

    const long before = residentKib();
    const double heapBefore = heapInUse();
    auto list = std::make_unique<ListViewController>(store);
    showAllEntries(*list, all);
    waitForAllFields(*list);
    const long after = residentKib();
    std::printf("  %-56s %9.1f MiB (%.2f KiB an entry)\n", "resident memory of the loaded list", double(after - before) / 1024,
        double(after - before) / entries);
    std::printf("  %-56s %9.1f MiB (%.2f KiB an entry)\n", "heap bytes of the loaded list", (heapInUse() - heapBefore) / 1048576,
        (heapInUse() - heapBefore) / 1024 / entries);

    bool ascending = false;
    report("re-sort (direction change)", BenchmarkTiming::medianMilliseconds(9, [&] {
        ascending = !ascending;
        list->setSortFieldDirection(
            SortField::DateAssigned, ascending ? SortDirection::Ascending : SortDirection::Descending);
    }));
    report("re-sort (by creation date and back)", BenchmarkTiming::medianMilliseconds(9, [&] {
        ascending = !ascending;
        list->setSortFieldDirection(ascending ? SortField::DateCreated : SortField::DateAssigned, SortDirection::Descending);
    }));
    list->setSortFieldDirection(SortField::DateAssigned, SortDirection::Descending);

    // Zones 25 hours apart: the entries of every month's first or last day change month.
    const QByteArray zone = qgetenv("TZ");
    bool east = false;
    report("time-zone change, months and headers (median)", BenchmarkTiming::medianMilliseconds(9, [&] {
        east = !east;
        qputenv("TZ", east ? "Pacific/Kiritimati" : "Pacific/Pago_Pago");
        tzset();
        NotificationCenter::defaultCenter().post(SystemEventNotifications::TimeZoneDidChange);
    }));
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
    NotificationCenter::defaultCenter().post(SystemEventNotifications::TimeZoneDidChange);

    searchKeystrokes(*list, 1);
    int step = 0;
    const QStringList queries { QStringLiteral("river caf"), QStringLiteral("river cafe"), QStringLiteral("garden naive") };
    report("keystroke, two words (median)", BenchmarkTiming::medianMilliseconds(9, [&] {
        list->searchTextField()->setText(queries.at(step++ % queries.size()));
        list->updateFilterAction();
    }));
    std::printf("  (%lld entries shown for the last query)\n", qint64(list->arrangedObjects().size() - list->groupRowCount()));
}

}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--quiet-launch") {
        UserDefaults defaults(QFile::decodeName(argv[2]) + QStringLiteral("/larkway"), QStringLiteral("larkway"));
        defaults.setValue(UserDefaultsKeys::VLUpdateAskedForPermission, true);
        defaults.setValue(UserDefaultsKeys::AskToEnableHelperApplicationLoginItem, false);
        defaults.setValue(UserDefaultsKeys::AskToDisableHelperApplicationLoginItem, false);
        defaults.setValue(UserDefaultsKeys::VLUpdateFrequency, 0);
        return 0;
    }
    if ((argc == 3 || argc == 4) && QByteArray(argv[1]) == "--library") {
        const auto texts = argc == 4 ? BenchmarkLibrary::textsFromName(QString::fromLocal8Bit(argv[3]))
                                     : BenchmarkLibrary::Texts::MadeUp;
        if (!texts) {
            std::fprintf(stderr, "unknown kind of texts: %s\n", argv[3]);
            return 2;
        }
        const QString path = BenchmarkLibrary::dataHome(QByteArray(argv[2]).toInt(), *texts);
        std::printf("%s\n", qPrintable(path));
        return path.isEmpty() ? 1 : 0;
    }
    bool memoryOnly = false;
    int keystrokeRounds = 0;
    int duringReadRounds = 0;
    QList<int> counts;
    QList<BenchmarkLibrary::Texts> kinds { BenchmarkLibrary::Texts::MadeUp, BenchmarkLibrary::Texts::Dictionary };
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--texts" && i + 1 < argc) {
            const auto texts = BenchmarkLibrary::textsFromName(QString::fromLocal8Bit(argv[++i]));
            if (!texts) {
                std::fprintf(stderr, "unknown kind of texts: %s (made-up or dictionary)\n", argv[i]);
                return 2;
            }
            kinds = { *texts };
        } else if (QByteArray(argv[i]) == "--memory") {
            memoryOnly = true;
        } else if (QByteArray(argv[i]) == "--keystrokes" && i + 1 < argc) {
            keystrokeRounds = std::max(1, QByteArray(argv[++i]).toInt());
        } else if (QByteArray(argv[i]) == "--during-read" && i + 1 < argc) {
            duringReadRounds = std::max(1, QByteArray(argv[++i]).toInt());
        } else if (const int count = QByteArray(argv[i]).toInt(); count > 0) {
            counts.append(count);
        }
    }
    if (memoryOnly) {
        if (counts.size() != 1 || kinds.size() != 1) {
            std::fprintf(stderr, "--memory takes one count and --texts KIND\n");
            return 2;
        }
        measureMemory(counts.first(), kinds.first());
        return 0;
    }
    if (duringReadRounds > 0) {
        for (int entries : counts.isEmpty() ? QList<int> { 10000, 50000 } : counts) {
            for (const BenchmarkLibrary::Texts texts : kinds)
                measureDuringRead(entries, texts, duringReadRounds);
        }
        return 0;
    }
    if (keystrokeRounds > 0) {
        for (int entries : counts.isEmpty() ? QList<int> { 10000, 50000 } : counts) {
            for (const BenchmarkLibrary::Texts texts : kinds)
                measureKeystrokes(entries, texts, keystrokeRounds);
        }
        return 0;
    }
    for (int entries : counts.isEmpty() ? QList<int> { 10000, 50000 } : counts) {
        for (const BenchmarkLibrary::Texts texts : kinds)
            run(entries, texts);
    }
    return 0;
}
