// SPDX-License-Identifier: MIT
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace TestSupport {

namespace {
// Only whether the variable is set counts in the child, not its value.
constexpr char childVariable[] = "LARKWAY_TEST_CHILD";
}

QString dataPath(const QString &relative)
{
    // Joins the path under the LARKWAY_TEST_DATA directory, e.g. "a/b.txt" becomes that directory
    // followed by "/a/b.txt"; an absolute argument comes back unchanged.
    return QDir(QStringLiteral(LARKWAY_TEST_DATA)).filePath(relative);
}

bool isTestChild()
{
    return qEnvironmentVariableIsSet(childVariable);
}

ChildRun runTestFunctionInChild(const QString &function)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
    // QtTest would otherwise attach a debugger to print the stack of the expected abort.
    environment.insert(QStringLiteral("QTEST_DISABLE_STACK_DUMP"), QStringLiteral("1"));
    // The child stops without cleaning up: what it leaves in its temporary folder goes with this one.
    QTemporaryDir temporary;
    // Without a valid temporary folder, the child keeps the inherited TMPDIR.
    if (temporary.isValid())
        environment.insert(QStringLiteral("TMPDIR"), temporary.path());
    child.setProcessEnvironment(environment);
    // Merged so that output holds standard error too, in the order both were written.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Runs in the forked child before exec, so only the child loses its core files.
    child.setChildProcessModifier([] {
        // The child is expected to abort: no core file.
        const rlimit none { 0, 0 };
        setrlimit(RLIMIT_CORE, &none);
    });
    // The child is this same test executable, given only the one function's name, so QtTest runs
    // just that function.
    child.start(QCoreApplication::applicationFilePath(), { function });
    ChildRun run;
    // A child still running after 60 s is killed and reported as exit code -1, not crashed, with
    // no output, which tells a hang from a crash.
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        run.crashed = false;
        run.exitCode = -1;
        return run;
    }
    run.crashed = child.exitStatus() == QProcess::CrashExit;
    run.exitCode = child.exitCode();
    // Read once the child has ended, when all of its merged output is buffered.
    run.output = child.readAll();
    return run;
}

SecretToolRun secretTool(const QStringList &arguments, const QByteArray &input)
{
    QProcess tool;
    // If secret-tool cannot start, waitForFinished returns false and the run stays unfinished with
    // exit code -1.
    tool.start(QStringLiteral("secret-tool"), arguments);
    tool.write(input);
    tool.closeWriteChannel();
    SecretToolRun run;
    run.finished = tool.waitForFinished(30000);
    // On a crash or a timeout, exitCode keeps its -1, since exitCode() means nothing then.
    if (run.finished && tool.exitStatus() == QProcess::NormalExit)
        run.exitCode = tool.exitCode();
    run.output = tool.readAllStandardOutput();
    return run;
}

ProcessRun runProcess(const QString &program, const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    // On a timeout the default ProcessRun is answered: exit code -1 and empty texts.
    if (!process.waitForFinished(60000))
        return {};
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError()) };
}

}
