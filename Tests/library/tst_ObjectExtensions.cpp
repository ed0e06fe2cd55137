// SPDX-License-Identifier: MIT
#include "library/ObjectExtensions.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

class tst_ObjectExtensions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void performOnMainThread_data()
    {
        QTest::addColumn<bool>("fromWorker");
        QTest::addColumn<bool>("wait");
        QTest::addColumn<bool>("ranBeforeReturn");
        QTest::newRow("worker, waiting") << true << true << true;
        QTest::newRow("worker, not waiting") << true << false << false;
        // Waiting on the main thread would wait for itself: the work runs at once.
        QTest::newRow("main thread, waiting") << false << true << true;
        QTest::newRow("main thread, not waiting") << false << false << false;
    }
    void performOnMainThread()
    {
        QFETCH(bool, fromWorker);
        QFETCH(bool, wait);
        std::atomic<int> runs = 0;
        std::atomic<QThread *> ranOn = nullptr;
        std::atomic<bool> ranBeforeReturn = false;
        std::atomic<bool> performed = false;
        const auto perform = [&] {
            // The work keeps what it captured: the caller's copy is gone before it may run.
            auto text = std::make_shared<QString>(QStringLiteral("kept"));
            performed = ObjectExtensions::performOnMainThread(
                [&, text] {
                    QCOMPARE(*text, QStringLiteral("kept"));
                    ranOn = QThread::currentThread();
                    ++runs;
                },
                wait);
            ranBeforeReturn = runs > 0;
        };

        if (fromWorker) {
            std::unique_ptr<QThread> worker(QThread::create(perform));
            worker->start();
            if (wait)
                QTRY_VERIFY(worker->isFinished());
            else
                // The main thread turns no event loop meanwhile: the worker goes on without the work.
                QVERIFY(worker->wait(QDeadlineTimer(10000)));
        } else {
            perform();
        }
        QVERIFY(performed);
        QTEST(bool(ranBeforeReturn), "ranBeforeReturn");
        QTRY_COMPARE(int(runs), 1);
        QCOMPARE(ranOn.load(), QCoreApplication::instance()->thread());
        QCoreApplication::processEvents();
        QCOMPARE(int(runs), 1);
    }
};

QTEST_GUILESS_MAIN(tst_ObjectExtensions)
#include "tst_ObjectExtensions.moc"
