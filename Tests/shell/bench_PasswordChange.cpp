// SPDX-License-Identifier: MIT
// The encryption password change with 10 and with 10,000 entries: only the key file is sealed again,
// so both should take the same time. Prints the median of changing the password back and forth.
#include "store/HardcodedFolderIdentifiers.h"
#include "support/BenchmarkTiming.h"
#include "support/JournalLibrary.h"

#include <QCoreApplication>
#include <QTimeZone>

#include <cstdio>

using BenchmarkTiming::medianMilliseconds;

namespace {

// Builds a library with the given number of entries, then times eleven password changes and
// returns their median in milliseconds, or -1 if the library did not open or any change failed.
double changeTime(int entries)
{
    JournalLibrary library;
    if (!library.isOpen())
        return -1;
    QList<JournalLibrary::Entry> made;
    // Entries are an hour apart from this start, so entry 3 is dated 11:00 on the first day.
    const QDateTime start(QDate(2020, 1, 1), QTime(8, 0), QTimeZone::utc());
    for (int i = 0; i < entries; ++i) {
        made.append({ HardcodedFolderIdentifiers::unfiled(), QStringLiteral("entry %1").arg(i),
            QStringLiteral("entry %1").arg(i), start.addSecs(3600LL * i) });
    }
    library.addEntries(made);
    NoteManager &store = library.store();
    QString current = QStringLiteral("journal library password");
    bool failed = false;
    const double median = medianMilliseconds(11, [&] {
        // Swaps between two passwords so that each timed change starts from the one the previous
        // run set.
        const QString next = current == QLatin1String("journal library password") ? QStringLiteral("another password")
                                                                                  : QStringLiteral("journal library password");
        // After a failure the short-circuit skips further changes, but current still flips.
        failed = failed || !store.changePassword(current, next);
        current = next;
    });
    return failed ? -1 : median;
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double few = changeTime(10);
    const double many = changeTime(10000);
    // -1 marks a failure in either run, since a measured median is never negative.
    if (few < 0 || many < 0) {
        std::printf("a password change failed\n");
        return 1;
    }
    std::printf("change the password, 10 entries: %.2f ms\n", few);
    std::printf("change the password, 10,000 entries: %.2f ms\n", many);
    std::printf("ratio: %.3f\n", many / few);
    return 0;
}
