// SPDX-License-Identifier: MIT
// Tools/test-session, started as ctest starts a test: what the test leaves running ends with its session
// however the session ends, and what the session has to show still shows when ctest's timeout ends it.
#include "support/ProcessTree.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace {

// A session's output ends, and its processes end, well within this unless the session is broken.
constexpr int Bound = 120000; // ms

// What a session under test leaves running: a small program in one of its roles.
QString standIn(const char *role)
{
    return QStringLiteral("'%1' %2").arg(QStringLiteral(LARKWAY_SESSION_STAND_IN), QLatin1String(role));
}

// A line of shell that writes a sanitizer report as a sanitizer names it: the path it is given in
// ASAN_OPTIONS or UBSAN_OPTIONS, then its pid.
QString reportWriter(const QString &variable = QStringLiteral("ASAN_OPTIONS"))
{
    return QStringLiteral("(path=${%1##*log_path=}; echo 'ERROR: a report made up' > \"$path.$BASHPID\")")
        .arg(variable);
}

bool showsTheReport(const QByteArray &errors)
{
    return errors.contains("==== sanitizer report (report.") && errors.contains("ERROR: a report made up");
}

// This test's children: what its sessions leave comes to it, as it adopts orphans.
QList<int> childrenOfThisTest()
{
    QList<int> children;
    const QString tasks = QStringLiteral("/proc/%1/task/").arg(getpid());
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks + task + QStringLiteral("/children"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &pid : file.readAll().split(' ')) {
            if (pid.toInt() > 0)
                children.append(pid.toInt());
        }
    }
    return children;
}

// Ends whatever a session failed to end: SIGKILL to each child of this test, again until a look, once
// the ended ones are reaped, finds none (what a killed child had forked comes to this test).
// Counted, for a chain that forks and exits.
void endEverythingBelowThisTest()
{
    for (int look = 0; look < 100000; ++look) {
        while (waitpid(-1, nullptr, WNOHANG) > 0) { }
        const QList<int> children = childrenOfThisTest();
        if (children.isEmpty())
            return;
        for (int child : children)
            ::kill(child, SIGKILL);
    }
    qWarning("processes below the test still run");
}

struct SessionOptions
{
    bool buildSubreaper = true; // as ctest runs it; without, as one started by hand runs
    QByteArray timeout; // seconds, for LARKWAY_TEST_TIMEOUT
};

// A session started as ctest starts a test: its input empty, its output read through pipes, every signal
// as the system sets it, in a process group of its own as under `timeout ctest`. Every process of the
// session inherits one more pipe, whose end is the end of the last of them. Its TMPDIR, where it makes
// its folder, is a folder of its own.
class Session
{
public:
    explicit Session(const QString &script, const SessionOptions &options = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // This test runs in a session too: the one started here is a new one.
        environment.remove(QStringLiteral("LARKWAY_TEST_SESSION_INNER"));
        if (!options.buildSubreaper)
            environment.remove(QStringLiteral("LARKWAY_SUBREAPER"));
        if (!options.timeout.isEmpty())
            environment.insert(QStringLiteral("LARKWAY_TEST_TIMEOUT"), QString::fromLatin1(options.timeout));
        environment.insert(QStringLiteral("TMPDIR"), m_temporary.path());
        QByteArrayList variables;
        for (const QString &variable : environment.toStringList())
            variables.append(variable.toLocal8Bit());
        std::vector<char *> envp;
        for (QByteArray &variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);

        QByteArray session = LARKWAY_SOURCE_DIR "/Tools/test-session";
        QByteArray command = "ulimit -c 0; " + script.toLocal8Bit();
        char bash[] = "bash";
        char dashC[] = "-c";
        char *argv[] = { bash, session.data(), bash, dashC, command.data(), nullptr };

        int output[2], errors[2], held[2];
        if (pipe2(output, O_CLOEXEC) != 0 || pipe2(errors, O_CLOEXEC) != 0 || pipe2(held, O_CLOEXEC) != 0)
            qFatal("no pipes: %s", std::strerror(errno));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
        posix_spawn_file_actions_adddup2(&actions, held[1], 3);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t signals;
        sigfillset(&signals);
        posix_spawnattr_setsigdefault(&attributes, &signals);
        sigemptyset(&signals);
        posix_spawnattr_setsigmask(&attributes, &signals);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
        const int failure = posix_spawnp(&m_pid, "bash", &actions, &attributes, argv, envp.data());
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (failure != 0)
            qFatal("cannot start bash: %s", std::strerror(failure));
        ::close(output[1]);
        ::close(errors[1]);
        ::close(held[1]);
        m_output = output[0];
        m_errors = errors[0];
        m_held = held[0];
    }

    ~Session()
    {
        if (!m_ended) {
            ::kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        endEverythingBelowThisTest();
        closeOutput();
        if (m_held >= 0)
            ::close(m_held);
    }

    int pid() const { return int(m_pid); }
    // The process's exit status, -1 when a signal ended it.
    int exitCode() const { return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1; }
    // Why the last wait failed.
    const QString &problem() const { return m_problem; }

    // Reads the output until `line` is one of its lines.
    bool readUntil(const QByteArray &line)
    {
        const auto shown = [&] { return output.split('\n').contains(line); };
        if (!waitUntil([&] { return shown() || (m_output < 0 && m_errors < 0); }))
            return false;
        if (!shown())
            m_problem = QStringLiteral("the output ended without the line %1: %2").arg(line, errors);
        return shown();
    }

    // Reads the output to its end and waits for the process ctest would start, as ctest does.
    bool finish()
    {
        return waitUntil([&] { return m_output < 0 && m_errors < 0 && m_ended; });
    }

    // Waits until every process of the session has ended: the end of the pipe they all inherit.
    bool waitForEveryProcess()
    {
        return waitUntil([&] { return m_held < 0; });
    }

    // Ends the session as ctest 3.25 does at a test's timeout: it stops reading the output, then stops
    // the process it started and every process below it, and kills them (SIGKILL), the lowest first.
    void endAsCtestsTimeoutDoes()
    {
        closeOutput();
        ::kill(m_pid, SIGSTOP);
        const QList<int> tree = ProcessTree::of(int(m_pid));
        for (int pid : tree)
            ::kill(pid, SIGSTOP);
        for (auto pid = tree.crbegin(); pid != tree.crend(); ++pid)
            ::kill(*pid, SIGKILL);
    }

    // Ends the process group the session was started in, as `timeout -s KILL ctest` ends ctest's.
    void killProcessGroup() { ::kill(-m_pid, SIGKILL); }

    bool removedItsFolder() const
    {
        return QDir(m_temporary.path()).entryList({ QStringLiteral("larkway-session.*") }, QDir::AllEntries).isEmpty();
    }

    // Reads and reaps until the session's folder is there.
    bool waitForItsFolder()
    {
        if (waitUntil([&] { return !removedItsFolder(); }))
            return true;
        m_problem = QStringLiteral("the session made no folder");
        return false;
    }

    QByteArray output;
    QByteArray errors;

private:
    // Reads and reaps until `done`, or until the session shows itself broken: what it does not end comes
    // to this test, and a chain that forks and exits shows as processes ending one after another below it.
    template <typename Done> bool waitUntil(Done done)
    {
        const QDeadlineTimer deadline(Bound);
        int others = 0;
        for (;;) {
            int status = 0;
            for (pid_t pid; (pid = waitpid(-1, &status, WNOHANG)) > 0;) {
                if (pid == m_pid) {
                    m_status = status;
                    m_ended = true;
                } else {
                    ++others;
                }
            }
            if (done())
                return true;
            if (others > 1000) {
                m_problem = QStringLiteral("processes of the session keep forking and ending after its end");
                return false;
            }
            if (deadline.hasExpired()) {
                m_problem = QStringLiteral("the session or what it started still runs");
                return false;
            }
            pollfd channels[] = { { m_output, POLLIN, 0 }, { m_errors, POLLIN, 0 }, { m_held, POLLIN, 0 } };
            if (poll(channels, 3, 10) > 0) {
                readFrom(channels[0], m_output, output);
                readFrom(channels[1], m_errors, errors);
                readFrom(channels[2], m_held, output); // nothing is written to it
            }
        }
    }

    static void readFrom(const pollfd &ready, int &channel, QByteArray &into)
    {
        if (channel < 0 || ready.revents == 0)
            return;
        char buffer[4096];
        const ssize_t size = ::read(channel, buffer, sizeof buffer);
        if (size > 0) {
            into.append(buffer, size);
        } else if (size == 0 || errno != EINTR) {
            ::close(channel);
            channel = -1;
        }
    }

    void closeOutput()
    {
        for (int *channel : { &m_output, &m_errors }) {
            if (*channel >= 0)
                ::close(*channel);
            *channel = -1;
        }
    }

    QTemporaryDir m_temporary;
    pid_t m_pid = 0;
    int m_status = 0;
    bool m_ended = false;
    int m_output = -1;
    int m_errors = -1;
    int m_held = -1;
    QString m_problem;
};

QList<int> pidsIn(const QByteArray &output)
{
    QList<int> pids;
    for (const QByteArray &word : output.simplified().split(' ')) {
        bool number = false;
        const int pid = word.toInt(&number);
        if (!number)
            return {};
        pids.append(pid);
    }
    return pids;
}

enum class Ending
{
    TimeNearlyOut,
    KilledByCtest,
    ProcessKilled,
    ProcessGroupKilled
};
}

class tst_TestSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // What a session leaves running comes to this test rather than to init: it is seen, and ended.
        QCOMPARE(prctl(PR_SET_CHILD_SUBREAPER, 1L, 0L, 0L, 0L), 0);
    }

    // What a test leaves running, holding its output open as a helper, Xvfb or a window manager would,
    // ends with the session however the test ends: ctest never waits on it. So does a process that
    // emptied its environment or lost its parent, with or without the build's subreaper; one whose main
    // thread has ended, which reads as a zombie while its other thread runs, with its child; and a chain
    // that forks and exits faster than a look at the processes. The session's folder goes with it.
    void leftoversEndWithTheSession_data()
    {
        QTest::addColumn<QString>("script"); // prints the pids of what it leaves running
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
        // Each prints its pids once it is in its state; the script hands them on and ends.
        const QString relay = QStringLiteral("exec {from}< <(%1); read -r pids <&$from; echo $pids");
        QTest::newRow("main thread ended, with a child") << relay.arg(standIn("main-thread-ends")) << false << true;
        QTest::newRow("fork-and-exit chain") << relay.arg(standIn("fork-chain")) << false << true;
    }
    void leftoversEndWithTheSession()
    {
        QFETCH(QString, script);
        QFETCH(bool, crashes);
        QFETCH(bool, buildSubreaper);
        Session session(script, { buildSubreaper, {} });
        QVERIFY2(session.finish(), qPrintable(session.problem()));
        QCOMPARE(session.exitCode() != 0, crashes);
        const QList<int> pids = pidsIn(session.output);
        QVERIFY2(!pids.isEmpty(), session.output.constData());
        for (int pid : pids)
            QVERIFY2(!ProcessTree::isRunning(pid), qPrintable(QStringLiteral("%1 still runs").arg(pid)));
        QVERIFY2(session.waitForEveryProcess(), qPrintable(session.problem()));
        QVERIFY(session.removedItsFolder());
    }

    // ctest's timeout ends the session as well: what runs ends (here one that left the process group), a
    // sanitizer's report shows where anyone still reads the output, and the session's folder goes. The
    // session ends the command itself when its time is nearly out, which shows the report in ctest's
    // output; when ctest kills it (having stopped reading its output), its process alone is killed, or
    // its whole process group is (`timeout -s KILL ctest`), what it started ends anyway.
    void endsAtTheTimeout_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::newRow("time nearly out") << Ending::TimeNearlyOut;
        QTest::newRow("killed by ctest") << Ending::KilledByCtest;
        QTest::newRow("its process killed") << Ending::ProcessKilled;
        QTest::newRow("its process group killed") << Ending::ProcessGroupKilled;
    }
    void endsAtTheTimeout()
    {
        QFETCH(Ending, ending);
        // The keeper of the session is the parent of the bus's runner, whose child the script is.
        Session session(QStringLiteral("setsid sleep 1000 & echo $!; %1; "
                                       "read -r stat </proc/$PPID/stat; set -- ${stat##*) }; echo keeper $2; "
                                       "echo ready; exec sleep 1000")
                            .arg(reportWriter()),
            { true, "3600" });
        QVERIFY2(session.readUntil("ready"), qPrintable(session.problem()));
        const QList<QByteArray> lines = session.output.split('\n');
        const int leftover = lines.at(0).toInt();
        const int keeper = lines.at(1).mid(qstrlen("keeper ")).toInt();
        QVERIFY(leftover > 0 && keeper > 0);

        switch (ending) {
        case Ending::TimeNearlyOut:
            // What the keeper is told when the time is nearly out.
            QCOMPARE(::kill(keeper, SIGALRM), 0);
            break;
        case Ending::KilledByCtest:
            session.endAsCtestsTimeoutDoes();
            break;
        case Ending::ProcessKilled:
            QCOMPARE(::kill(session.pid(), SIGKILL), 0);
            break;
        case Ending::ProcessGroupKilled:
            session.killProcessGroup();
            break;
        }
        QVERIFY2(session.finish(), qPrintable(session.problem()));
        QVERIFY2(session.waitForEveryProcess(), qPrintable(session.problem()));
        QVERIFY(!ProcessTree::isRunning(leftover));
        QVERIFY(session.removedItsFolder());
        if (ending != Ending::KilledByCtest)
            QVERIFY2(showsTheReport(session.errors), session.errors.constData());
        if (ending == Ending::TimeNearlyOut) {
            QCOMPARE(session.exitCode(), 124);
            QVERIFY2(session.errors.contains("whose time is nearly out"), session.errors.constData());
        }
    }

    // A session killed as it starts, before its command runs, leaves nothing running and no folder: at
    // once, or once its folder is made.
    void aSessionKilledAsItStartsLeavesNothing_data()
    {
        QTest::addColumn<bool>("folderMade");
        QTest::newRow("at once") << false;
        QTest::newRow("its folder made") << true;
    }
    void aSessionKilledAsItStartsLeavesNothing()
    {
        QFETCH(bool, folderMade);
        Session session(QStringLiteral("exec sleep 1000"));
        if (folderMade)
            QVERIFY2(session.waitForItsFolder(), qPrintable(session.problem()));
        QCOMPARE(::kill(session.pid(), SIGKILL), 0);
        QVERIFY2(session.finish(), qPrintable(session.problem()));
        QVERIFY2(session.waitForEveryProcess(), qPrintable(session.problem()));
        QVERIFY(session.removedItsFolder());
    }

    // Given the test's timeout, the session ends the command a tenth of it early: here, with a timeout
    // of a second, after nine tenths of one.
    void endsTheCommandBeforeTheTimeout()
    {
        Session session(QStringLiteral("exec sleep 1000"), { true, "1" });
        QVERIFY2(session.finish(), qPrintable(session.problem()));
        QCOMPARE(session.exitCode(), 124);
        QVERIFY2(session.errors.contains("whose time is nearly out"), session.errors.constData());
        QVERIFY2(session.waitForEveryProcess(), qPrintable(session.problem()));
        QVERIFY(session.removedItsFolder());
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
        Session session(QStringLiteral("yes | head -n 1 >/dev/null; echo ${PIPESTATUS[0]}"), { buildSubreaper, {} });
        QVERIFY2(session.finish(), qPrintable(session.problem()));
        QCOMPARE(session.exitCode(), 0);
        QCOMPARE(session.output.trimmed(), QByteArray::number(128 + SIGPIPE));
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
        Session session(reportWriter(variable) + QStringLiteral(" && echo tested"));
        QVERIFY2(session.finish(), qPrintable(session.problem()));
        QCOMPARE(session.output.trimmed(), "tested");
        QCOMPARE(session.exitCode(), 1);
        QVERIFY2(showsTheReport(session.errors), session.errors.constData());
    }
};

QTEST_GUILESS_MAIN(tst_TestSession)
#include "tst_TestSession.moc"
