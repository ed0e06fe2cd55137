// SPDX-License-Identifier: MIT
// One check of a side file at a time across threads: a second check of the file made while the first
// runs waits for nothing, is called back once the first is over and then takes what it found, or the
// file when the first gave up; and what is remembered stays bounded.
#include "store/WholeFileMemory.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

namespace {

using Check = WholeFileMemory::Check;

// Long enough for a thread to start on a loaded machine; a waiter still waiting then is a fault.
constexpr std::chrono::seconds Patience(60);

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
    // The second check is made on another thread, which it does not hold: the call returns at once.
    void aSecondCheckWaitsAndTakesTheFinding()
    {
        QFETCH(bool, whole);
        const QString path = QStringLiteral("/checked/%1").arg(QTest::currentDataTag());
        auto first = std::make_unique<Check>(path, FileState, [] { });
        QCOMPARE(first->finding(), Check::Finding::ToCheck);

        std::promise<void> over;
        std::future<Check::Finding> second = std::async(
            std::launch::async, [&] { return Check(path, FileState, [&over] { over.set_value(); }).finding(); });
        QVERIFY2(second.wait_for(Patience) == std::future_status::ready, "the second check waited");
        QCOMPARE(second.get(), Check::Finding::Later);
        QVERIFY2(Check::awaitWaiting(path, 1, Patience), "the second check is not called back");
        first->found(whole);
        first.reset();
        QVERIFY2(over.get_future().wait_for(Patience) == std::future_status::ready, "the second was not called back");
        QCOMPARE(Check(path, FileState, [] { }).finding(), whole ? Check::Finding::Whole : Check::Finding::Damaged);
        QCOMPARE(WholeFileMemory::isKnownWhole(path, FileState), whole);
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
        WholeFileMemory::Identity before = FileState;
        if (changed)
            before.size -= 1;
        auto first = std::make_unique<Check>(path, before, [] { });
        int calls = 0;
        QCOMPARE(Check(path, FileState, [&calls] { ++calls; }).finding(), Check::Finding::Later);
        if (changed)
            first->found(true);
        first.reset();
        QCOMPARE(calls, 1);
        QCOMPARE(Check(path, FileState, [] { }).finding(), Check::Finding::ToCheck);
    }

    // The files remembered last are kept, the earliest forgotten: the memory does not grow with every
    // picture shown in a long run.
    void theMemoryIsBounded()
    {
        const auto path = [](qsizetype i) { return QStringLiteral("/remembered/%1").arg(i); };
        const qsizetype count = WholeFileMemory::rememberedLimit + 100;
        for (qsizetype i = 0; i < count; ++i)
            WholeFileMemory::rememberWhole(path(i), FileState);
        QVERIFY(!WholeFileMemory::isKnownWhole(path(0), FileState));
        QVERIFY(!WholeFileMemory::isKnownWhole(path(99), FileState));
        QVERIFY(WholeFileMemory::isKnownWhole(path(100), FileState));
        QVERIFY(WholeFileMemory::isKnownWhole(path(count - 1), FileState));
    }
};

QTEST_GUILESS_MAIN(tst_WholeFileMemory)
#include "tst_WholeFileMemory.moc"
