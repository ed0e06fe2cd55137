// SPDX-License-Identifier: MIT
// One check of a side file at a time across threads: a second check of the file waits for the first
// and takes what it found, gives up waiting when cancelled, and takes the file over when the first
// gave up.
#include "store/WholeFileMemory.h"

#include <QTest>

#include <chrono>
#include <future>

namespace {

using Check = WholeFileMemory::Check;

// Long enough for a thread to start on a loaded machine; a waiter still waiting then is a fault.
constexpr std::chrono::seconds Patience(60);

// Whether the second check is waiting for the first one now, rather than not yet started or done.
bool waitsForTheFirst(const QString &path)
{
    return Check::awaitWaiting(path, 1, Patience);
}

const WholeFileMemory::Identity FileState { 1, 2, 300, 4, 5 };

}

class tst_WholeFileMemory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aSecondCheckWaitsAndTakesTheFinding_data()
    {
        QTest::addColumn<bool>("whole");
        QTest::newRow("whole") << true;
        QTest::newRow("damaged") << false;
    }
    void aSecondCheckWaitsAndTakesTheFinding()
    {
        QFETCH(bool, whole);
        const QString path = QStringLiteral("/checked/%1").arg(QTest::currentDataTag());
        const std::atomic_bool notCancelled = false;
        auto first = std::make_unique<Check>(path, FileState, notCancelled);
        QCOMPARE(first->finding(), Check::Finding::ToCheck);

        std::atomic_bool cancelled = false;
        std::future<Check::Finding> second
            = std::async(std::launch::async, [&] { return Check(path, FileState, cancelled).finding(); });
        const bool waits = waitsForTheFirst(path);
        if (!waits)
            cancelled = true;
        QVERIFY2(waits, "the second check did not wait for the first one");
        first->found(whole);
        first.reset();
        const bool answered = second.wait_for(Patience) == std::future_status::ready;
        cancelled = true;
        QVERIFY2(answered, "the second check did not take the first one's finding");
        QCOMPARE(second.get(), whole ? Check::Finding::Whole : Check::Finding::Damaged);
        QCOMPARE(WholeFileMemory::isKnownWhole(path, FileState), whole);
    }

    void aWaitingCheckStopsWhenCancelled()
    {
        const QString path = QStringLiteral("/checked/cancelled");
        const std::atomic_bool notCancelled = false;
        Check first(path, FileState, notCancelled);
        std::atomic_bool cancelled = false;
        std::future<Check::Finding> second
            = std::async(std::launch::async, [&] { return Check(path, FileState, cancelled).finding(); });
        const bool waits = waitsForTheFirst(path);
        cancelled = true;
        QVERIFY2(waits, "the second check did not wait for the first one");
        QVERIFY2(second.wait_for(Patience) == std::future_status::ready, "a cancelled wait went on");
        QCOMPARE(second.get(), Check::Finding::Cancelled);
    }

    // A check given up (its entry no longer shown), or one of the file before it changed, leaves the
    // file to the next one.
    void aCheckGivenUpLeavesTheFileToTheNext_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::newRow("given up") << false;
        QTest::newRow("the file changed") << true;
    }
    void aCheckGivenUpLeavesTheFileToTheNext()
    {
        QFETCH(bool, changed);
        const QString path = QStringLiteral("/checked/%1").arg(QTest::currentDataTag());
        const std::atomic_bool notCancelled = false;
        WholeFileMemory::Identity before = FileState;
        if (changed)
            before.size -= 1;
        auto first = std::make_unique<Check>(path, before, notCancelled);
        std::atomic_bool cancelled = false;
        std::future<Check::Finding> second
            = std::async(std::launch::async, [&] { return Check(path, FileState, cancelled).finding(); });
        const bool waits = waitsForTheFirst(path);
        if (!waits)
            cancelled = true;
        QVERIFY2(waits, "the second check did not wait for the first one");
        if (changed)
            first->found(true);
        first.reset();
        const bool answered = second.wait_for(Patience) == std::future_status::ready;
        cancelled = true;
        QVERIFY2(answered, "the file was not left to the second check");
        QCOMPARE(second.get(), Check::Finding::ToCheck);
    }
};

QTEST_GUILESS_MAIN(tst_WholeFileMemory)
#include "tst_WholeFileMemory.moc"
