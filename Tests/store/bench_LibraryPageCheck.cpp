// SPDX-License-Identifier: MIT
// What reading a library whole costs, over the benchmark libraries (10,000 and 100,000 entries unless
// counts are given): the read of every page that runs on a worker from each open on (writes and the
// quick-entry import wait for it; the window does not), the open itself beside it, the same read
// while the list's background read runs too, and the full check of larkway-devtool check for
// comparison. Prints medians in milliseconds. The libraries are only read.
#include "store/EntryScans.h"
#include "store/NoteManager.h"
#include "store/RealmManager.h"
#include "support/BenchmarkLibrary.h"
#include "support/BenchmarkTiming.h"
#include "support/MemoryKeychain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace {

void report(const char *name, double ms)
{
    std::printf("  %-64s %9.1f ms\n", name, ms);
    std::fflush(stdout);
}

void run(int entries)
{
    const QString fixture = BenchmarkLibrary::dataHome(entries);
    if (fixture.isEmpty()) {
        std::printf("%d entries: the library could not be made\n", entries);
        return;
    }
    qputenv("XDG_DATA_HOME", QFile::encodeName(fixture));
    MemoryKeychain keychain;
    const ScopedKeychain scopedKeychain(keychain);
    NoteManager store;
    // Opened as the check opens a library: nothing is written, no read starts by itself.
    store.setMendsAtOpen(false);
    if (!store.openDatabase(BenchmarkLibrary::password())) {
        std::printf("%d entries: the library does not open\n", entries);
        return;
    }
    const qint64 bytes = QFileInfo(*store.realmStorePath()).size();
    std::printf("%d entries, \"Database.realm\" %.1f MiB\n", entries, double(bytes) / (1024 * 1024));

    report("open (key file, keying, first reads)", BenchmarkTiming::medianMilliseconds(3, [&] {
        NoteManager opened;
        opened.setMendsAtOpen(false);
        opened.openDatabase(BenchmarkLibrary::password());
    }));

    const RealmManager::DetachedPageCheck pageCheck = store.realmManager()->detachedPageCheck();
    bool whole = true;
    report("read of every page (quick check, its own connection)", BenchmarkTiming::medianMilliseconds(3, [&] {
        const std::optional<QStringList> problems = pageCheck(nullptr);
        whole = whole && problems && problems->isEmpty();
    }));
    if (!whole)
        std::printf("  the read found the library damaged\n");

    // At launch the list reads every entry on worker threads while the page read runs.
    const EntryScans::DetachedNoteRead listRead = store.scans().detachedNoteRead();
    const int slices = qBound(1, QThread::idealThreadCount(), 4);
    QList<double> alongside;
    for (int i = 0; i < 3; ++i) {
        std::thread list([&] { listRead(slices, [](int, const Note &) { return true; }); });
        QElapsedTimer timer;
        timer.start();
        pageCheck(nullptr);
        alongside << double(timer.nsecsElapsed()) / 1e6;
        list.join();
    }
    std::sort(alongside.begin(), alongside.end());
    report("the same, while the list reads every entry on its threads", alongside.at(1));

    report("full check of every index against its table (devtool check)", BenchmarkTiming::medianMilliseconds(1, [&] {
        store.realmManager()->realm()->integrityProblems(ObjectDatabase::IntegrityCheck::Full);
    }));
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> counts;
    for (int i = 1; i < argc; ++i) {
        if (const int count = QByteArray(argv[i]).toInt(); count > 0)
            counts.append(count);
    }
    for (int entries : counts.isEmpty() ? QList<int> { 10000, 100000 } : counts)
        run(entries);
    return 0;
}
