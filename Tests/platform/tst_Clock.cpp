// SPDX-License-Identifier: MIT
#include "platform/Clock.h"

#include <QSignalSpy>
#include <QTest>

class tst_Clock : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Every test here freezes the shared clock, so unfreezing after each one keeps frozen time out
    // of the next test, above all realTimersUseTheEventLoop, which needs real time.
    void cleanup() { Clock::shared().unfreeze(); }

    void frozenTimeMovesOnlyByAdvance()
    {
        const QDateTime start(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
        Clock::shared().freeze(start);
        QCOMPARE(Clock::shared().now(), start);
        // Frozen time moves by exactly what advance() is given, so now() reads 12:00:01.500.
        Clock::shared().advance(1500);
        QCOMPARE(Clock::shared().now(), start.addMSecs(1500));
    }

    // The monotonic time follows advance() alone: a date frozen again (a clock set back or forward) does
    // not move it, and after the freeze it goes on from where frozen time left it.
    void monotonicTimeNeverGoesBack()
    {
        const qint64 before = Clock::shared().monotonicMSecs();
        Clock::shared().freeze(QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC));
        const qint64 frozen = Clock::shared().monotonicMSecs();
        QVERIFY(frozen >= before);
        Clock::shared().advance(1500);
        QCOMPARE(Clock::shared().monotonicMSecs(), frozen + 1500);
        Clock::shared().freeze(QDateTime(QDate(2026, 3, 1), QTime(11, 0), Qt::UTC));
        QCOMPARE(Clock::shared().monotonicMSecs(), frozen + 1500);
        Clock::shared().freeze(QDateTime(QDate(2026, 3, 2), QTime(11, 0), Qt::UTC));
        QCOMPARE(Clock::shared().monotonicMSecs(), frozen + 1500);

        // Timers firing on the way see it move with them.
        QList<qint64> seen;
        // The timer is due 400 ms after the monotonic time at this call, which is frozen + 1500,
        // so its deadline is frozen + 1900.
        ClockTimer::singleShot(400, this, [&seen] { seen << Clock::shared().monotonicMSecs(); });
        Clock::shared().advance(10 * 3600 * 1000);
        // The callback runs partway through the ten-hour advance and sees frozen + 1900, not the
        // time at the end of the advance.
        QCOMPARE(seen, QList<qint64> { frozen + 1900 });
        const qint64 last = Clock::shared().monotonicMSecs();
        // Ten hours is 36,000,000 ms, added to the 1500 ms already advanced.
        QCOMPARE(last, frozen + 1500 + 10 * 3600 * 1000);
        Clock::shared().unfreeze();
        // Back on real time, the monotonic value may not fall below where frozen time left it.
        QVERIFY(Clock::shared().monotonicMSecs() >= last);
    }

    void timersFireAtTheirDeadlinesInOrder()
    {
        Clock::shared().freeze(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
        QStringList fired;
        ClockTimer repeating;
        repeating.setInterval(1000);
        connect(&repeating, &ClockTimer::timeout, this,
                [&] { fired << QStringLiteral("r@%1").arg(Clock::shared().nowMSecs()); });
        repeating.start();
        ClockTimer once;
        once.setSingleShot(true);
        connect(&once, &ClockTimer::timeout, this, [&] {
            fired << QStringLiteral("o@%1").arg(Clock::shared().nowMSecs());
            repeating.stop();
        });
        once.start(2500);

        // 999 ms is one short of the repeating timer's first deadline at 1000, so nothing may fire
        // yet.
        Clock::shared().advance(999);
        QVERIFY(fired.isEmpty());
        Clock::shared().advance(10000);
        // Within the one advance, timers fire in deadline order, with now() set to each deadline:
        // 1000, 2000, then 2500. The single shot stops the repeating timer there, so no r@3000
        // follows.
        QCOMPARE(fired, QStringList({ "r@1000", "r@2000", "o@2500" }));
        QVERIFY(!repeating.isActive());
        QVERIFY(!once.isActive());
    }

    void singleShotSkipsDestroyedContext()
    {
        Clock::shared().freeze(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
        int calls = 0;
        auto *context = new QObject;
        ClockTimer::singleShot(100, context, [&] { ++calls; });
        QObject kept;
        ClockTimer::singleShot(100, &kept, [&] { calls += 10; });
        delete context;
        Clock::shared().advance(200);
        // The callback whose context was deleted before its deadline never runs, so calls is 10,
        // not 11.
        QCOMPARE(calls, 10);
    }

    void realTimersUseTheEventLoop()
    {
        // The clock is not frozen here, so the timer must fire from Qt's event loop, which
        // spy.wait runs for up to 2000 ms.
        ClockTimer timer;
        timer.setSingleShot(true);
        QSignalSpy spy(&timer, &ClockTimer::timeout);
        timer.start(10);
        QVERIFY(spy.wait(2000));
    }
};

QTEST_GUILESS_MAIN(tst_Clock)
#include "tst_Clock.moc"
