// SPDX-License-Identifier: MIT
#include "support/ProcessTree.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <csignal>

namespace {

struct SessionRun
{
    bool finished = false;
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

// Runs a shell script in a test session of its own, as ctest runs a test; without the build's
// subreaper when asked, as a session started by hand runs.
SessionRun runInSession(const QString &script, bool buildSubreaper = true)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // This test runs in a session too: the one started here is a new one.
    environment.remove(QStringLiteral("LARKWAY_TEST_SESSION_INNER"));
    if (!buildSubreaper)
        environment.remove(QStringLiteral("LARKWAY_SUBREAPER"));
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
    // would, ends with the session however the test ends: ctest never waits on it. So does a process
    // that emptied its environment or lost its parent, with or without the build's subreaper.
    void leftoversEndWithTheSession_data()
    {
        QTest::addColumn<QString>("script"); // prints the pid of what it leaves running
        QTest::addColumn<bool>("crashes");
        QTest::addColumn<bool>("buildSubreaper");
        QTest::newRow("clean exit") << "sleep 1000 & echo $!" << false << true;
        QTest::newRow("crash") << "sleep 1000 & echo $!; kill -SEGV $$" << true << true;
        QTest::newRow("crash, child in a session of its own")
            << "setsid sleep 1000 & echo $!; kill -SEGV $$" << true << true;
        QTest::newRow("crash, child deaf to TERM")
            << "(trap '' TERM; exec sleep 1000) & echo $!; kill -SEGV $$" << true << true;
        QTest::newRow("child with an empty environment") << "env -i sleep 1000 & echo $!" << false << true;
        QTest::newRow("crash, orphan with an empty environment")
            << "(env -i setsid sleep 1000 & echo $!); kill -SEGV $$" << true << true;
        QTest::newRow("orphan with an empty environment, no build subreaper")
            << "(env -i setsid sleep 1000 & echo $!)" << false << false;
    }
    void leftoversEndWithTheSession()
    {
        QFETCH(QString, script);
        QFETCH(bool, crashes);
        QFETCH(bool, buildSubreaper);
        const SessionRun run = runInSession(script, buildSubreaper);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode != 0, crashes);
        bool number = false;
        const int pid = run.output.trimmed().toInt(&number);
        QVERIFY2(number, run.output.constData());
        QVERIFY2(!ProcessTree::isRunning(pid), qPrintable(QStringLiteral("%1 still runs").arg(pid)));
    }

    // The command gets the signals as ctest hands them on: a writer to a closed pipe ends by SIGPIPE.
    void signalsReachTheCommandAsTheyWere_data()
    {
        QTest::addColumn<bool>("buildSubreaper");
        QTest::newRow("build subreaper") << true;
        QTest::newRow("no build subreaper") << false;
    }
    void signalsReachTheCommandAsTheyWere()
    {
        QFETCH(bool, buildSubreaper);
        const SessionRun run
            = runInSession(QStringLiteral("yes | head -n 1 >/dev/null; echo ${PIPESTATUS[0]}"), buildSubreaper);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.output.trimmed(), QByteArray::number(128 + SIGPIPE));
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
