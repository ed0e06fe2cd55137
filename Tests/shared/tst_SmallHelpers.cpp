// SPDX-License-Identifier: MIT
#include "shared/SmallHelpers.h"

#include "platform/Clock.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

namespace {

// A small record to sort in these tests.
struct Journal
{
    int type;
    QString name;
};

// Returns the field for a descriptor key. Any other key gives an invalid QVariant.
QVariant journalValue(const Journal &journal, const QString &key)
{
    if (key == QLatin1String("type"))
        return journal.type;
    if (key == QLatin1String("name"))
        return journal.name;
    return QVariant();
}

// Sorts by type ascending, then by name ascending, ignoring case under the locale.
const QList<SortDescriptor> byTypeThenName {
    { QStringLiteral("type"), true, SortDescriptor::Comparison::Default },
    { QStringLiteral("name"), true, SortDescriptor::Comparison::LocalizedCaseInsensitive },
};

}

class tst_SmallHelpers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs after every test, so a clock frozen by one test does not carry into the next.
    void cleanup() { Clock::shared().unfreeze(); }

    // The clock is frozen, so time moves only on advance. 1.5 s is 1500 ms: nothing runs at 1499
    // ms, the call runs once at 1500 ms, and it does not run again later. It must run on the main
    // thread.
    void delayedCallRunsOnceAtItsTime()
    {
        Clock::shared().freeze(QDateTime(QDate(2015, 2, 14), QTime(12, 0), QTimeZone::utc()));
        QObject receiver;
        int runs = 0;
        delayOnMainQueue(1.5, &receiver, [&] {
            ++runs;
            QCOMPARE(QThread::currentThread(), QCoreApplication::instance()->thread());
        });
        QCOMPARE(runs, 0);
        Clock::shared().advance(1499);
        QCOMPARE(runs, 0);
        Clock::shared().advance(1);
        QCOMPARE(runs, 1);
        Clock::shared().advance(10000);
        QCOMPARE(runs, 1);
    }

    // Zero, NaN and negative delays each still run, but never synchronously inside the call.
    // QTRY_COMPARE spins the event loop until all three have run.
    void zeroDelayRunsLaterNotInsideTheCall()
    {
        QObject receiver;
        int runs = 0;
        delayOnMainQueue(0, &receiver, [&] { ++runs; });
        delayOnMainQueue(std::nan(""), &receiver, [&] { ++runs; });
        delayOnMainQueue(-3, &receiver, [&] { ++runs; });
        QCOMPARE(runs, 0);
        QTRY_COMPARE(runs, 3);
    }

    // Destroying the receiver before the due time drops the pending call.
    void destroyedReceiverDropsTheCall()
    {
        Clock::shared().freeze(QDateTime(QDate(2015, 2, 14), QTime(12, 0), QTimeZone::utc()));
        auto receiver = std::make_unique<QObject>();
        bool ran = false;
        delayOnMainQueue(1.5, receiver.get(), [&] { ran = true; });
        receiver.reset();
        Clock::shared().advance(2000);
        QVERIFY(!ran);
    }

    // A call scheduled from a worker thread must still run on the main thread. The worker is
    // waited on before deletion, and QTRY_VERIFY processes events until the call arrives.
    void delayedCallFromAnotherThread()
    {
        QObject receiver;
        bool ranOnMain = false;
        QThread *worker = QThread::create([&] {
            delayOnMainQueue(0.01, &receiver,
                [&] { ranOnMain = QThread::currentThread() == QCoreApplication::instance()->thread(); });
        });
        worker->start();
        QVERIFY(worker->wait(5000));
        delete worker;
        QTRY_VERIFY(ranOnMain);
    }

    void nonZero_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<bool>("nonZero");
        QTest::newRow("zero") << qint64(0) << false;
        QTest::newRow("one") << qint64(1) << true;
        QTest::newRow("minus one") << qint64(-1) << true;
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << true;
    }
    void nonZero()
    {
        QFETCH(qint64, value);
        QTEST(isNonZero(value), "nonZero");
    }

    // The function answers "strictly before", so an item compared with itself is false. With no
    // descriptors, neither order is before the other. "apples" comes before "Pears" because case
    // is ignored.
    void comparesByDescriptors()
    {
        const Journal unfiled { 100, QStringLiteral("Unfiled") };
        const Journal apples { 300, QStringLiteral("apples") };
        const Journal pears { 300, QStringLiteral("Pears") };
        QVERIFY(compareBySortDescriptors(apples, pears, byTypeThenName, journalValue));
        QVERIFY(!compareBySortDescriptors(pears, apples, byTypeThenName, journalValue));
        // A lower type comes first whatever its name.
        QVERIFY(compareBySortDescriptors(unfiled, apples, byTypeThenName, journalValue));
        QVERIFY(!compareBySortDescriptors(apples, apples, byTypeThenName, journalValue));
        QVERIFY(!compareBySortDescriptors(apples, pears, {}, journalValue));
        QVERIFY(!compareBySortDescriptors(pears, apples, {}, journalValue));
        // A descending descriptor turns the order round.
        const QList<SortDescriptor> descending { { QStringLiteral("name"), false,
            SortDescriptor::Comparison::LocalizedCaseInsensitive } };
        QVERIFY(compareBySortDescriptors(pears, apples, descending, journalValue));
    }

    // The en_US locale makes É sort with e, between banana and zebra. Case is ignored, so Apple
    // comes before banana. Unfiled comes first because its type is lower.
    void sortsJournalsForTheMenu()
    {
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        QList<Journal> journals { { 300, "zebra" }, { 300, "Apple" }, { 100, "Unfiled" }, { 300, "banana" },
            { 300, "\u00c9clair" } };
        sortedByDescriptors(journals, byTypeThenName, journalValue);
        QStringList names;
        for (const Journal &journal : journals)
            names << journal.name;
        QCOMPARE(names, (QStringList { "Unfiled", "Apple", "banana", "\u00c9clair", "zebra" }));
    }
};

QTEST_GUILESS_MAIN(tst_SmallHelpers)
#include "tst_SmallHelpers.moc"
