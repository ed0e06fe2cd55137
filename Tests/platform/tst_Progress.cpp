// SPDX-License-Identifier: MIT
#include "platform/Progress.h"

#include <QSignalSpy>
#include <QTest>

class tst_Progress : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // With a total of 4 units, one completed gives 0.25. Setting the same count again emits no
    // second changed signal, and a total of 0 reports a fraction of 0.0.
    void countsAndFraction()
    {
        Progress progress(4);
        QSignalSpy spy(&progress, &Progress::changed);
        QCOMPARE(progress.fractionCompleted(), 0.0);
        progress.setCompletedUnitCount(1);
        QCOMPARE(progress.fractionCompleted(), 0.25);
        progress.setCompletedUnitCount(1);
        QCOMPARE(spy.size(), 1);
        QVERIFY(!progress.isFinished());
        progress.setCompletedUnitCount(4);
        QVERIFY(progress.isFinished());
        QCOMPARE(progress.fractionCompleted(), 1.0);
        QCOMPARE(Progress(0).fractionCompleted(), 0.0);
    }

    // The long-job pattern: a master progress made current with the job's units; the work makes
    // one child, advances it every so often and sets it to its total at the end.
    void childStandsForThePendingUnits()
    {
        // The description uses the default locale's digit grouping, so the locale is pinned to
        // United States English to give "5,000".
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Progress master(1);
        master.setTotalUnitCount(5000);
        QSignalSpy spy(&master, &Progress::changed);
        master.becomeCurrent(5000);
        QCOMPARE(Progress::current(), &master);
        {
            // Made while master is current, the child stands for master's 5000 pending units. At
            // 2500 of 5001, master's fraction is 2500/5001, yet master's completed count stays 0
            // until the child reaches its total and all 5000 units are added at once.
            Progress child(5001);
            child.setCompletedUnitCount(2500);
            QVERIFY(qAbs(master.fractionCompleted() - 2500.0 / 5001.0) < 1e-9);
            QCOMPARE(master.completedUnitCount(), 0);
            QCOMPARE(master.localizedAdditionalDescription(), QString("0 of 5,000"));
            child.setCompletedUnitCount(5001);
            QCOMPARE(master.completedUnitCount(), 5000);
            QCOMPARE(master.fractionCompleted(), 1.0);
            QCOMPARE(master.localizedAdditionalDescription(), QString("5,000 of 5,000"));
        }
        // Resigning after the child has finished adds nothing more, so the count stays 5000 and no
        // progress is current afterwards.
        master.resignCurrent();
        QCOMPARE(master.completedUnitCount(), 5000); // not added a second time
        QVERIFY(master.isFinished());
        QVERIFY(!Progress::current());
        QVERIFY(spy.size() >= 2);
    }

    void resigningWithoutAChildAddsThePendingUnits()
    {
        // One unit per step, as a job over several requests does.
        Progress master(3);
        // Steps 0 and 2 have no child, so resignCurrent adds their 1 pending unit. In step 1 the
        // finished child adds that unit instead, giving 1 + 1 + 1 = 3.
        for (int step = 0; step < 3; ++step) {
            master.becomeCurrent(1);
            if (step == 1) {
                Progress child(10);
                child.setCompletedUnitCount(10);
            }
            master.resignCurrent();
        }
        QCOMPARE(master.completedUnitCount(), 3);
    }

    void onlyTheNextProgressBecomesAChild()
    {
        Progress master(10);
        master.becomeCurrent(10);
        // Only first attaches to master; second, made after it, does not. Finishing second
        // therefore leaves master at 0, while first at 1 of 2 gives master 0.5.
        Progress first(2);
        Progress second(2);
        second.setCompletedUnitCount(2);
        QCOMPARE(master.completedUnitCount(), 0);
        first.setCompletedUnitCount(1);
        QCOMPARE(master.fractionCompleted(), 0.5);
        // Resigning while the attached child is unfinished adds nothing, so master stays at 0.
        master.resignCurrent();
        QCOMPARE(master.completedUnitCount(), 0);

        // Without a current progress nothing attaches.
        Progress loose(1);
        loose.setCompletedUnitCount(1);
        QCOMPARE(master.completedUnitCount(), 0);
    }

    void nestedProgressCarriesUpTheTree()
    {
        Progress root(100);
        root.becomeCurrent(100);
        Progress middle(2);
        // middle, attached to root for all 100 units, becomes current for 1 of its own 2 units, so
        // leaf attaches to middle. Leaf at 2 of 4 is half a unit of middle, which is 0.25 of
        // middle and so 0.25 of root.
        middle.becomeCurrent(1);
        Progress leaf(4);
        leaf.setCompletedUnitCount(2);
        QCOMPARE(root.fractionCompleted(), 0.25);
        // Leaf done adds middle's first unit, which is 0.5 of root. After middle resigns, its own
        // second unit finishes it and root gets all 100.
        leaf.setCompletedUnitCount(4);
        QCOMPARE(middle.completedUnitCount(), 1);
        QCOMPARE(root.fractionCompleted(), 0.5);
        middle.resignCurrent();
        middle.setCompletedUnitCount(2);
        QCOMPARE(root.completedUnitCount(), 100);
        root.resignCurrent();
    }

    void emptyChildSetToItsTotalCompletes()
    {
        Progress master(1);
        master.becomeCurrent(1);
        {
            // A child with a total of 0, set to 0, counts as finished and gives master its unit.
            // Resigning then adds nothing, leaving 1.
            Progress child(0);
            child.setCompletedUnitCount(0);
        }
        master.resignCurrent();
        QCOMPARE(master.completedUnitCount(), 1);
    }

    void destroyedObjectsLeaveNoDanglingLinks()
    {
        auto master = std::make_unique<Progress>(10);
        master->becomeCurrent(10);
        {
            Progress child(4);
            child.setCompletedUnitCount(2);
        } // gone half done: its share stays as it was
        QCOMPARE(master->fractionCompleted(), 0.5);
        master->resignCurrent();

        master->becomeCurrent(10);
        auto orphan = std::make_unique<Progress>(1);
        // orphan was attached to master, so deleting master must clear both the current progress
        // and orphan's link. Only then can orphan finish on its own without reaching master.
        master.reset(); // current and parent at once
        QVERIFY(!Progress::current());
        orphan->setCompletedUnitCount(1);
        QVERIFY(orphan->isFinished());
    }
};

QTEST_GUILESS_MAIN(tst_Progress)
#include "tst_Progress.moc"
