// SPDX-License-Identifier: MIT
#include "platform/Parallel.h"

#include <QMutex>
#include <QSet>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

// Tests Parallel::forEachIndex: each index's callback runs exactly once before the call returns,
// its threads stay within the ideal thread count, and nested or concurrent calls complete.
class tst_Parallel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyIndexRunsOnceBeforeItReturns_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("two") << 2;
        // 1000 indices outnumber any core count, so the thread bound is checked under load.
        QTest::newRow("many more than cores") << 1000;
    }
    void everyIndexRunsOnceBeforeItReturns()
    {
        QFETCH(int, count);
        std::vector<std::atomic<int>> calls(static_cast<size_t>(count));
        QMutex mutex;
        QSet<QThread *> threads;
        Parallel::forEachIndex(count, [&](qsizetype index) {
            ++calls[size_t(index)];
            // The sleep keeps each callback busy long enough for work to spread across threads.
            QThread::usleep(50);
            const QMutexLocker locker(&mutex);
            threads.insert(QThread::currentThread());
        });
        for (const std::atomic<int> &call : calls)
            QCOMPARE(call.load(), 1);
        // qMax keeps the bound at least one if idealThreadCount reports less.
        QVERIFY(threads.size() <= qMax(1, QThread::idealThreadCount()));
    }

    // Work that itself calls forEachIndex, and calls from several threads at once, all finish with
    // every index run once, while the kept threads are all busy.
    void nestedAndSideBySideCallsFinish()
    {
        constexpr int Outer = 24;
        constexpr int Inner = 200;
        std::vector<std::atomic<int>> calls(size_t(2 * Outer * Inner));
        const auto call = [&](int side) {
            Parallel::forEachIndex(Outer, [&](qsizetype outer) {
                Parallel::forEachIndex(Inner, [&](qsizetype inner) {
                    // Each side, outer and inner index gets its own slot: side 1, outer 2, inner 5
                    // gives (24+2)*200+5 = 5205.
                    ++calls[size_t((side * Outer + outer) * Inner + inner)];
                    QThread::usleep(20);
                });
            });
        };
        std::thread other(call, 1);
        // This thread runs side 0 while the other runs side 1, so the two calls overlap.
        call(0);
        other.join();
        for (const std::atomic<int> &count : calls)
            QCOMPARE(count.load(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_Parallel)
#include "tst_Parallel.moc"
