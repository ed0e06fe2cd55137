// SPDX-License-Identifier: MIT
#include "platform/Clock.h"
#include "platform/Progress.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/SaveRequest.h"
#include "support/JournalLibrary.h"
#include "viewer/LongStoreJob.h"
#include "viewer/ProgressViewController.h"
#include "viewer/ViewerStoryboard.h"

#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>

namespace {

void deliverDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}

class tst_ProgressViewController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanup()
    {
        Clock::shared().unfreeze();
        deliverDeferredDeletes();
    }

    // The storyboard makes the sheet; its title is taken once, when its view loads.
    void titleTakenOnce()
    {
        std::unique_ptr<QObject> made(
            ViewerStoryboard::instantiateController(ViewerStoryboard::Viewer, QStringLiteral("ProgressViewController")));
        auto *sheet = qobject_cast<ProgressViewController *>(made.get());
        QVERIFY(sheet);
        QCOMPARE(sheet->initialTitle(), QString());
        QCOMPARE(sheet->totalUnitCount(), 1);
        QCOMPARE(sheet->masterParentProgress().totalUnitCount(), 1);

        sheet->setProgressTitle(QStringLiteral("Moving"));
        sheet->loadViewIfNeeded();
        sheet->setProgressTitle(QStringLiteral("Later"));
        QCOMPARE(sheet->titleTextField()->text(), QStringLiteral("Moving"));
        QCOMPARE(sheet->statusTextField()->text(), QString());
        QCOMPARE(sheet->progressValue(), 0.0);
    }

    // Moving 5,000 entries: the sheet stands on the window while the job runs with its master
    // current, the bar advances in steps of 100 entries and is full at the end, the bulk hooks
    // bracket the job, and the sheet closes 1.5 s later.
    void bulkMoveAdvancesTheBar()
    {
        JournalLibrary library;
        QVERIFY(library.isOpen());
        const QString journal = library.addFolder(QStringLiteral("Archive"));
        QList<JournalLibrary::Entry> entries;
        const QDateTime day(QDate(2016, 1, 1), QTime(12, 0), Qt::UTC);
        for (int i = 0; i < 5000; ++i)
            entries.append({ HardcodedFolderIdentifiers::unfiled(), QStringLiteral("entry"), QString(), day.addDays(i) });
        const QStringList ids = library.addEntries(entries);

        QWidget window;
        window.resize(600, 400);
        window.show();
        Clock::shared().freeze(QDateTime::currentDateTimeUtc());
        QStringList calls;
        QList<double> values;
        LongStoreJob job(&window, QStringLiteral("Moving Notes"));
        job.setSheet(QStringLiteral("Moving the entries"), ids.size());
        job.setBulkHooks([&calls] { calls << "will"; }, [&calls] { calls << "did"; });
        const bool succeeded = job.run([&] {
            calls << "job";
            ProgressViewController *sheet = job.sheet();
            if (!sheet || !sheet->isVisible() || Progress::current() != &sheet->masterParentProgress())
                return false;
            connect(sheet->progressIndicator(), &QProgressBar::valueChanged, sheet,
                [&values, sheet] { values << sheet->progressValue(); });
            SaveRequest request;
            request.moveNotes(ids, journal);
            return library.store().executeSaveRequest(request);
        });
        QVERIFY(succeeded);
        QCOMPARE(calls, QStringList({ "will", "job", "did" }));
        QVERIFY(!Progress::current());

        // 50 steps of 100 entries, each a little further, the last one full.
        QCOMPARE(values.size(), 50);
        for (qsizetype i = 0; i < values.size(); ++i)
            QVERIFY2(qAbs(values[i] - (i + 1) / 50.0) < 0.001, qPrintable(QString::number(values[i])));
        QPointer<ProgressViewController> sheet = job.sheet();
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->parentWidget(), &window);
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(sheet->progressValue(), 1.0);
        QCOMPARE(sheet->statusTextField()->text(), QStringLiteral("5,000 of 5,000"));
        QCOMPARE(library.store().noteCount(journal), 5000);

        Clock::shared().advance(1499);
        QVERIFY(sheet && sheet->isVisible());
        Clock::shared().advance(1);
        deliverDeferredDeletes();
        QVERIFY(!sheet);
    }

    // A job that fails closes its sheet at once; a job without a sheet runs with no current
    // progress; no pane, no sheet.
    void failuresAndSmallJobs()
    {
        QWidget window;
        window.show();
        Clock::shared().freeze(QDateTime::currentDateTimeUtc());
        LongStoreJob failing(&window, QStringLiteral("Copying Notes"));
        failing.setSheet(QStringLiteral("Copying"), 200);
        QPointer<ProgressViewController> sheet;
        QVERIFY(!failing.run([&] {
            sheet = failing.sheet();
            return false;
        }));
        QVERIFY(sheet);
        QVERIFY(!sheet->isVisible());
        deliverDeferredDeletes();
        QVERIFY(!sheet);

        LongStoreJob small(&window, QStringLiteral("Moving Notes"));
        QVERIFY(small.run([&] { return !Progress::current() && !small.sheet(); }));
        QVERIFY(window.findChildren<ProgressViewController *>().isEmpty());

        LongStoreJob paneless(nullptr, QStringLiteral("Moving Notes"));
        paneless.setSheet(QStringLiteral("Moving"), 2000);
        QVERIFY(paneless.run([&] { return !Progress::current() && !paneless.sheet(); }));
    }

    // Names are put into titles in one pass: format marks inside them stay literal.
    void titlesFilledOnce_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "Moving to '%@'\u2026" << "Trips" << "Moving to 'Trips'\u2026";
        QTest::newRow("marks in the name") << "Moving to '%@'\u2026" << "%@ and %1" << "Moving to '%@ and %1'\u2026";
        QTest::newRow("empty name") << "Moving to '%@'" << QString() << "Moving to ''";
        QTest::newRow("no mark") << "Moving" << "Trips" << "Moving";
    }
    void titlesFilledOnce()
    {
        QFETCH(QString, format);
        QFETCH(QString, name);
        QFETCH(QString, title);
        QCOMPARE(LongStoreJob::fillFormat(format, name), title);
    }
};

QTEST_MAIN(tst_ProgressViewController)
#include "tst_ProgressViewController.moc"
