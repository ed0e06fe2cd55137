// SPDX-License-Identifier: MIT
#include "store/NoteManager.h"
#include "store/RealmShare.h"
#include "store/RealmShareNotifications.h"
#include "support/TemporaryDataHome.h"

#include <QtTest>

namespace {

const QString Password = QStringLiteral("correct horse");

struct Run
{
    int exitCode = -1;
    QString output;
    QString errors;
};

QProcess *startTool(const QStringList &arguments, const QByteArray &input, QObject *parent)
{
    auto *process = new QProcess(parent);
    process->start(QStringLiteral(LARKWAY_BINARY_DIR "/bin/larkway-devtool"), arguments);
    process->write(input);
    process->closeWriteChannel();
    return process;
}

Run runTool(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(QStringLiteral(LARKWAY_BINARY_DIR "/bin/larkway-devtool"), arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
        return {};
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
             QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError()) };
}

}

class tst_DevTool : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::TemporaryDataHome> m_dataHome;

private Q_SLOTS:
    void init()
    {
        m_dataHome = std::make_unique<TestSupport::TemporaryDataHome>();
    }

    void commandsOverTheRealStore()
    {
        Run run = runTool({ "stats" });
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errors.contains("there is no library"), qPrintable(run.errors));

        run = runTool({ "create" }, Password.toUtf8() + "\n");
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.output, QStringLiteral("created library\n"));
        run = runTool({ "create" }, Password.toUtf8() + "\n");
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.errors.contains("a library exists already"));

        run = runTool({ "quick-entry", "Tea at five", "--favorite" });
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.output, QStringLiteral("wrote quick entry\n"));
        run = runTool({ "stats" });
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.output, QStringLiteral("journals 3\nentries 0\ntags 0\nwaiting quick entries 1\n"));

        run = runTool({ "import" });
        QCOMPARE(run.output, QStringLiteral("imported 1 quick entries\n"));
        run = runTool({ "sample" });
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.output, QStringLiteral("added sample library: 106 entries\n"));
        run = runTool({ "stats" });
        QCOMPARE(run.output, QStringLiteral("journals 7\nentries 107\ntags 4\nwaiting quick entries 0\n"));

        NoteManager manager;
        QVERIFY(manager.openDatabase(Password));
        bool found = false;
        for (const Note &note : manager.allNotes())
            found = found || (note.summary == QLatin1String("Tea at five") && note.favorite);
        QVERIFY(found);
    }

    void badUseIsRefusedWithAMessage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("message");
        QTest::newRow("no command") << QStringList() << QByteArray() << "usage:";
        QTest::newRow("unknown command") << QStringList { "frobnicate" } << QByteArray() << "usage:";
        QTest::newRow("quick entry without text") << QStringList { "quick-entry", "--favorite" } << QByteArray() << "usage:";
        QTest::newRow("journal without identifier") << QStringList { "quick-entry", "x", "--journal" } << QByteArray()
                                                    << "usage:";
        QTest::newRow("create without password") << QStringList { "create" } << QByteArray("\n")
                                                 << "no password on standard input";
    }

    void badUseIsRefusedWithAMessage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(QString, message);
        const Run run = runTool(arguments, input);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errors.startsWith("larkway-devtool: " + message), qPrintable(run.errors));
        QVERIFY(run.output.isEmpty());
    }

    // Helpers in other processes write and announce quick entries while this process imports on
    // every announcement: each entry arrives exactly once.
    void quickEntriesFromOtherProcessesArriveExactlyOnce()
    {
        NoteManager manager;
        QVERIFY(manager.createDatabase(Password));
        QObject receiver;
        int announcements = 0;
        QVERIFY(RealmShareNotifications::observeNoteSavedInHelperApplication(&receiver, [&] {
            ++announcements;
            manager.importSharedNotes();
        }));

        constexpr int writers = 8;
        QList<QProcess *> processes;
        QStringList expected;
        for (int i = 0; i < writers; ++i) {
            expected << QStringLiteral("quick entry %1").arg(i);
            processes << startTool({ "quick-entry", expected.last() }, {}, this);
        }
        const auto allFinished = [&] {
            for (QProcess *process : processes) {
                if (process->state() != QProcess::NotRunning)
                    return false;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(allFinished(), 60000);
        for (QProcess *process : processes)
            QCOMPARE(process->exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(announcements, writers, 10000);

        QStringList imported;
        for (const Note &note : manager.allNotes())
            imported << note.summary;
        imported.sort();
        QCOMPARE(imported, expected);
        RealmShare share(Password);
        QVERIFY(share.openShare());
        QCOMPARE(share.sharedNoteCount(), 0);
    }
};

QTEST_MAIN(tst_DevTool)
#include "tst_DevTool.moc"
