// SPDX-License-Identifier: MIT
#include "weather/VLPeriod.h"

#include <QSignalSpy>
#include <QTest>

namespace {

QDateTime at(int day, int hour = 0)
{
    // Midnight UTC on the given day of March 2026, or the given hour of that day.
    return QDateTime(QDate(2026, 3, day), QTime(hour, 0), Qt::UTC);
}

VLPeriod days(int from, int to)
{
    // A period from midnight of one day to midnight of another.
    return VLPeriod(at(from), at(to));
}

}

class tst_VLPeriod : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void containsAndIntersects()
    {
        // Both ends are inclusive, and containment is compared in whole seconds. 999 ms past the
        // end still counts, while a full second does not. Touching edges count as intersecting,
        // except for intersectsButDoesNotTouchEdgesOfPeriod.
        const VLPeriod week = days(1, 8);
        QVERIFY(week.containsDate(at(1)));
        QVERIFY(week.containsDate(at(8)));
        QVERIFY(week.containsDate(at(8).addMSecs(999))); // whole seconds
        QVERIFY(!week.containsDate(at(8).addSecs(1)));
        QVERIFY(week.intersectsPeriod(days(8, 10)));
        QVERIFY(!week.intersectsButDoesNotTouchEdgesOfPeriod(days(8, 10)));
        QVERIFY(week.intersectsPeriod(days(2, 3))); // inside
        QVERIFY(days(2, 3).intersectsPeriod(week));
        QVERIFY(!week.intersectsPeriod(days(9, 10)));
    }

    void joinAndSubtract()
    {
        // Overlapping periods join into one covering both. Periods with a gap between them give
        // nullopt.
        QCOMPARE(days(1, 5).periodByJoiningPeriod(days(3, 9)), std::optional<VLPeriod>(days(1, 9)));
        QVERIFY(!days(1, 2).periodByJoiningPeriod(days(3, 4)));

        // Subtracting returns the pieces left over: two pieces, one piece, or an empty list when
        // the periods are identical. Touching or disjoint periods share no time, so the result is
        // nullopt.
        QCOMPARE(*days(1, 9).minusPeriod(days(3, 5)), QList<VLPeriod>({ days(1, 3), days(5, 9) }));
        QCOMPARE(*days(1, 5).minusPeriod(days(3, 9)), QList<VLPeriod>({ days(1, 3) }));
        QVERIFY(days(1, 5).minusPeriod(days(1, 5))->isEmpty());
        QVERIFY(!days(1, 5).minusPeriod(days(5, 9))); // touching edges only
        QVERIFY(!days(1, 2).minusPeriod(days(3, 4)));
    }

    void consolidate()
    {
        // The input is unsorted. The result comes back ordered by start, with overlapping periods
        // merged: 1–3, 2–5 and 4–6 become 1–6.
        const QList<VLPeriod> joined
            = VLPeriod::periodsByJoiningPeriods({ days(10, 12), days(1, 3), days(2, 5), days(4, 6), days(20, 21) });
        QCOMPARE(joined, QList<VLPeriod>({ days(1, 6), days(10, 12), days(20, 21) }));
    }

    void describeAndArchive()
    {
        const VLPeriod period = days(1, 2);
        QVERIFY(period.description().startsWith("VLPeriod\tstartDate="));
        QVERIFY(period.description().contains("\tendDate="));
        // The archive round-trips to an equal period. An archive without endDate gives nullopt,
        // and equal periods hash alike.
        QCOMPARE(VLPeriod::fromArchive(period.archived()), std::optional<VLPeriod>(period));
        QVERIFY(!VLPeriod::fromArchive({ { "startDate", 1 } }));
        QCOMPARE(period.hash(), days(1, 2).hash());
    }
};

QTEST_GUILESS_MAIN(tst_VLPeriod)
#include "tst_VLPeriod.moc"
