// SPDX-License-Identifier: MIT
#include "support/ProcessTree.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

namespace {

struct SessionRun
{
    bool finished = false;
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

// Runs a shell script in a test session of its own, as ctest runs a test.
SessionRun runInSession(const QString &script)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // This test runs in a session too: the one started here is a new one.
    environment.remove(QStringLiteral("LARKWAY_TEST_SESSION_INNER"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("bash"),
        { QStringLiteral(LARKWAY_SOURCE_DIR "/Tools/test-session"), QStringLiteral("bash"), QStringLiteral("-c"),
            QStringLiteral("ulimit -c 0; ") + script });
    SessionRun run;
    run.finished = process.waitForFinished(60000);
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    return run;
}

}

class tst_TestSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What a test leaves running, holding its output open as a helper, Xvfb or a window manager
    // would, ends with the session however the test ends: ctest never waits on it.
    void leftoversEndWithTheSession_data()
    {
        QTest::addColumn<QString>("script"); // prints the pid of what it leaves running
        QTest::addColumn<bool>("crashes");
        QTest::newRow("clean exit") << "sleep 1000 & echo $!" << false;
        QTest::newRow("crash") << "sleep 1000 & echo $!; kill -SEGV $$" << true;
        QTest::newRow("crash, child in a session of its own") << "setsid sleep 1000 & echo $!; kill -SEGV $$" << true;
        QTest::newRow("crash, child deaf to TERM") << "(trap '' TERM; exec sleep 1000) & echo $!; kill -SEGV $$"
                                                   << true;
    }
    void leftoversEndWithTheSession()
    {
        QFETCH(QString, script);
        QFETCH(bool, crashes);
        const SessionRun run = runInSession(script);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode != 0, crashes);
        bool number = false;
        const int pid = run.output.trimmed().toInt(&number);
        QVERIFY2(number, run.output.constData());
        QVERIFY2(!ProcessTree::isRunning(pid), qPrintable(QStringLiteral("%1 still runs").arg(pid)));
    }

    // A sanitizer's report from any process of the session is shown and fails the run, even when
    // the process that made it ended well.
    void sanitizerReportsFailTheRun_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::newRow("address") << "ASAN_OPTIONS";
        QTest::newRow("undefined behaviour") << "UBSAN_OPTIONS";
    }
    void sanitizerReportsFailTheRun()
    {
        QFETCH(QString, variable);
        // The report's file is named as a sanitizer names it: the path it is given, then its pid.
        const SessionRun run = runInSession(QStringLiteral("(path=${%1##*log_path=}; "
                                                           "echo 'ERROR: a report made up' > \"$path.$BASHPID\") && "
                                                           "echo tested")
                                                .arg(variable));
        QVERIFY(run.finished);
        QCOMPARE(run.output.trimmed(), "tested");
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errors.contains("==== sanitizer report (report.") && run.errors.contains("ERROR: a report made up"),
            run.errors.constData());
    }
};

QTEST_GUILESS_MAIN(tst_TestSession)
#include "tst_TestSession.moc"
