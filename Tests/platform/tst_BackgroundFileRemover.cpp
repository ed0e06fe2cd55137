// SPDX-License-Identifier: MIT
#include "platform/BackgroundFileRemover.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

// Checks the background remover against a temporary folder: four empty files are made, three
// removals are enqueued either as a ready list or as a maker function, and the test waits for the
// remover to go idle. It then checks which files remain and which removal names were reported. The
// data function runs the body once for each way of enqueuing.
class tst_BackgroundFileRemover : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Removals handed over as a list or as a maker that the worker runs end the same way: each file
    // removed, its companion only when the file went, every removal reported.
    void removalsAreMadeAndReported_data()
    {
        QTest::addColumn<bool>("byMaker");
        QTest::newRow("list") << false;
        QTest::newRow("maker") << true;
    }
    void removalsAreMadeAndReported()
    {
        QFETCH(bool, byMaker);
        QTemporaryDir folder;
        const QDir directory(folder.path());
        // Opening a file for writing is enough to create it empty.
        for (const char *name : { "a", "a.thumb", "b", "c.thumb" }) {
            QFile file(directory.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QList<BackgroundFileRemover::Removal> removals {
            { QStringLiteral("1"), folder.path(), QStringLiteral("a"), QStringLiteral("a.thumb") },
            { QStringLiteral("2"), folder.path(), QStringLiteral("b"), QString() },
            // Gone already: its companion stays.
            { QStringLiteral("3"), folder.path(), QStringLiteral("c"), QStringLiteral("c.thumb") },
        };

        BackgroundFileRemover remover;
        QSignalSpy done(&remover, &BackgroundFileRemover::removalsDone);
        // Atomic because the maker writes it on the thread that runs it, while the test thread
        // reads it afterwards.
        std::atomic<bool> madeElsewhere = false;
        if (byMaker) {
            const std::thread::id caller = std::this_thread::get_id();
            // The caller's thread id is captured by value, so the maker can compare it with the
            // thread it actually runs on.
            remover.enqueue([&, caller] {
                madeElsewhere = std::this_thread::get_id() != caller;
                return removals;
            });
        } else {
            remover.enqueue(removals);
        }
        // The folder and the spy are checked only after this returns, once the queued work is
        // done.
        remover.waitForIdle();

        // Only c.thumb survives, because removal 3's main file was already missing and so its
        // companion was kept.
        QCOMPARE(directory.entryList(QDir::Files), QStringList { QStringLiteral("c.thumb") });
        QStringList reported;
        // Reports may be split over several signals, so their lists are joined and sorted before
        // comparing.
        for (const QList<QVariant> &signal : std::as_const(done))
            reported += signal.at(0).toStringList();
        reported.sort();
        QCOMPARE(reported, (QStringList { QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3") }));
        QVERIFY(remover.isIdle());
        if (byMaker)
            QVERIFY(madeElsewhere.load());
    }
};

QTEST_GUILESS_MAIN(tst_BackgroundFileRemover)
#include "tst_BackgroundFileRemover.moc"
