// SPDX-License-Identifier: MIT
#include "library/StringExtensions.h"
#include "platform/Clock.h"
#include "platform/Progress.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/JournalReads.h"
#include "store/SaveRequest.h"
#include "support/JournalLibrary.h"
#include "viewer/LongStoreJob.h"
#include "viewer/ProgressViewController.h"
#include "viewer/ViewerStoryboard.h"

#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>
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
        QStringList statuses;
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
            connect(&sheet->masterParentProgress(), &Progress::changed, sheet, [&statuses, sheet] {
                if (statuses.value(statuses.size() - 1) != sheet->statusTextField()->text())
                    statuses << sheet->statusTextField()->text();
            });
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
        // The count moves with the bar, while the store's own progress fills the master's units.
        QStringList counts;
        for (int done = 100; done <= 5000; done += 100)
            counts << QLocale().toString(done) + QStringLiteral(" of 5,000");
        QCOMPARE(statuses, counts);
        QCOMPARE(library.store().journals().noteCount(journal), 5000);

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

    // From the moment the sheet shows until it closes nothing reaches the window it covers: keys, the
    // window's shortcuts, clicks and an input method's text, whether through the window system or
    // straight to the window's widgets, in the sheet's turn of the event loop before the job or while
    // the job runs. Another window takes its input meanwhile; the covered one does again once the
    // sheet has closed.
    void coveredWindowTakesNoInput()
    {
        QMainWindow window;
        auto *central = new QWidget(&window);
        auto *edit = new QLineEdit(central);
        auto *button = new QPushButton(QStringLiteral("Go"), central);
        auto *layout = new QVBoxLayout(central);
        layout->addWidget(edit);
        layout->addWidget(button);
        window.setCentralWidget(central);
        QAction *action = window.menuBar()->addMenu(QStringLiteral("File"))->addAction(QStringLiteral("New"));
        action->setShortcut(QKeySequence(QStringLiteral("Ctrl+K")));
        QSignalSpy triggered(action, &QAction::triggered);
        QSignalSpy clicked(button, &QPushButton::clicked);
        window.resize(600, 400);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        QLineEdit other;
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));

        const auto poke = [&] {
            QWindow *handle = window.windowHandle();
            QTest::keyClick(handle, Qt::Key_A);
            QTest::keyClick(edit, Qt::Key_B);
            QTest::keyClick(handle, Qt::Key_K, Qt::ControlModifier);
            QTest::keyClick(edit, Qt::Key_K, Qt::ControlModifier);
            QTest::mouseClick(handle, Qt::LeftButton, {}, button->mapTo(&window, button->rect().center()));
            QTest::mouseClick(button, Qt::LeftButton);
            QInputMethodEvent committed;
            committed.setCommitString(QStringLiteral("typed"));
            QCoreApplication::sendEvent(edit, &committed);
            QTest::keyClick(&other, Qt::Key_X);
        };
        Clock::shared().freeze(QDateTime::currentDateTimeUtc());
        LongStoreJob job(&window, QStringLiteral("Moving Notes"));
        job.setSheet(QStringLiteral("Moving"), 2000);
        // Runs in the sheet's one turn of the event loop, before the job.
        QMetaObject::invokeMethod(this, poke, Qt::QueuedConnection);
        QVERIFY(job.run([&] {
            poke();
            return true;
        }));
        QPointer<ProgressViewController> sheet = job.sheet();
        QVERIFY(sheet && sheet->isVisible());
        poke();
        QCOMPARE(edit->text(), QString());
        QCOMPARE(triggered.size(), 0);
        QCOMPARE(clicked.size(), 0);
        QCOMPARE(other.text(), QStringLiteral("xxx"));

        Clock::shared().advance(1500);
        deliverDeferredDeletes();
        QVERIFY(!sheet);
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(edit, Qt::Key_C);
        QTest::keyClick(edit, Qt::Key_K, Qt::ControlModifier);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(edit->text(), QStringLiteral("c"));
        QCOMPARE(triggered.size(), 1);
        QCOMPARE(clicked.size(), 1);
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
        QCOMPARE(StringExtensions::fillFormat(format, name), title);
    }
};

QTEST_MAIN(tst_ProgressViewController)
#include "tst_ProgressViewController.moc"
