// SPDX-License-Identifier: MIT
#include "platform/ProcessHardening.h"
#include "support/TemporaryDataHome.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// "Max core file size" of a running process: its soft and hard limits as /proc shows them.
QByteArray coreLimits(qint64 pid)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    // Returns an empty array when the file cannot be opened, for instance once the process has
    // gone, so a polling caller simply tries again.
    if (!limits.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : limits.readAll().split('\n')) {
        // The label column is padded to 26 characters. mid(26) drops it and simplified() collapses
        // the padding between the columns, so a soft and hard limit of zero read "0 0 bytes".
        if (line.startsWith("Max core file size"))
            return line.mid(26).simplified();
    }
    return {};
}

}

class tst_ProcessHardening : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Raising the soft limit to the hard one makes it nonzero in every child. An unprivileged
    // process cannot raise a hard limit of 0, which is why that case skips.
    void initTestCase()
    {
        // Children inherit a core limit that is not 0 already, so that the programs must lower it.
        rlimit limit {};
        QCOMPARE(::getrlimit(RLIMIT_CORE, &limit), 0);
        if (limit.rlim_max == 0)
            QSKIP("core dumps are off for this session already");
        limit.rlim_cur = limit.rlim_max;
        QCOMPARE(::setrlimit(RLIMIT_CORE, &limit), 0);
    }

    // The hardening runs in a forked child so that this process keeps its own state. The child
    // reports three characters through a pipe: whether disableCoreDumps returned true, the
    // PR_GET_DUMPABLE value, and '0' only when both core limits are 0. The expected answer is
    // "100".
    void processBecomesUndumpable()
    {
        int answer[2];
        QCOMPARE(::pipe(answer), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            const bool done = ProcessHardening::disableCoreDumps();
            rlimit limit {};
            ::getrlimit(RLIMIT_CORE, &limit);
            const char state[3] = { char(done ? '1' : '0'), char('0' + ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0)),
                char(limit.rlim_cur == 0 && limit.rlim_max == 0 ? '0' : 'x') };
            (void)!::write(answer[1], state, sizeof state);
            ::_exit(0);
        }
        ::close(answer[1]);
        char state[3] = {};
        // This blocks until the child has written all three bytes or has exited. Closing the
        // parent's copy of the write end first lets an early exit show as a short read rather than
        // a hang.
        QCOMPARE(::read(answer[0], state, sizeof state), ssize_t(sizeof state));
        ::close(answer[0]);
        ::waitpid(child, nullptr, 0);
        QCOMPARE(QByteArray(state, 3), QByteArray("100"));
        // This process is untouched.
        QCOMPARE(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1);
    }

    void startedProgramsDumpNoCore_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        // The tool waits for a password on standard input, the others for their windows.
        QTest::newRow("developer tool") << "larkway-devtool" << QStringList { "create" };
        QTest::newRow("helper") << "larkway-helper" << QStringList();
        QTest::newRow("journal") << "larkway" << QStringList();
    }

    void startedProgramsDumpNoCore()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        TestSupport::TemporaryDataHome dataHome;
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(LARKWAY_BINARY_DIR "/bin/") + program, arguments);
        QVERIFY(process.waitForStarted());
        // The programs lower the limit after they start, so the /proc value is polled for up to 20
        // seconds rather than read once.
        QTRY_COMPARE_WITH_TIMEOUT(coreLimits(process.processId()), QByteArray("0 0 bytes"), 20000);
        // Each program keeps running while it waits for input or for its windows, so it is killed
        // once checked.
        process.kill();
        process.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(tst_ProcessHardening)
#include "tst_ProcessHardening.moc"
