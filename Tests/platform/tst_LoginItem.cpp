// SPDX-License-Identifier: MIT
#include "platform/BusName.h"
#include "platform/LoginItem.h"
#include "support/HelperProcess.h"

#include <QTemporaryFile>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString HelperName = TestSupport::HelperBusName;
const QString BuiltHelper = TestSupport::builtHelperProgram();

LoginItem helperItem(const QString &program)
{
    return LoginItem(HelperName, QStringLiteral("Larkway Helper"), program, HelperName);
}

// The processes of this session (other tests may run the same program) running the program.
int processesOf(const QString &program)
{
    const QByteArray bus = "DBUS_SESSION_BUS_ADDRESS=" + qgetenv("DBUS_SESSION_BUS_ADDRESS");
    int count = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &pid : entries) {
        bool number = false;
        pid.toInt(&number);
        if (!number || QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() != program)
            continue;
        QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environment.open(QIODevice::ReadOnly) && environment.readAll().split('\0').contains(bus))
            ++count;
    }
    return count;
}

// The executable of the process that holds the name on the session bus.
QString ownerProgram(const QString &busName)
{
    const QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid(busName);
    return pid.isValid() ? QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid.value())).symLinkTarget() : QString();
}

// The output goes through a file rather than a pipe: a program that `gio launch` starts inherits it,
// and would die of SIGPIPE on its first line once the pipe's reader had gone.
QByteArray run(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QTemporaryFile output;
    if (!output.open())
        return "cannot make a file for the output";
    QProcess process;
    process.setStandardOutputFile(output.fileName(), QIODevice::Append);
    process.setStandardErrorFile(output.fileName(), QIODevice::Append);
    process.start(program, arguments);
    process.waitForFinished(30000);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return output.readAll();
}

}

class tst_LoginItem : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { QVERIFY(TestSupport::stopHelper()); }

    void execArgumentIsQuoted_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/larkway-helper"
                               << "\"/usr/bin/larkway-helper\"";
        QTest::newRow("space") << "/opt/My Apps/h"
                               << "\"/opt/My Apps/h\"";
        QTest::newRow("reserved") << "/a\"b`c$d\\e/h"
                                  << "\"/a\\\"b\\`c\\$d\\\\e/h\"";
        QTest::newRow("field code") << "/100%u/h"
                                    << "\"/100%%u/h\"";
    }
    void execArgumentIsQuoted()
    {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        QCOMPARE(LoginItem::quotedExecArgument(path), exec);
    }

    // Exec and TryExec carry the path and nothing else; the key file's own escape comes on top.
    void entryHoldsThePathOnly()
    {
        const std::optional<QByteArray> entry = helperItem(BuiltHelper).desktopEntry(QStringLiteral("/a b\\c/h"));
        QVERIFY(entry);
        QVERIFY(entry->contains("\nExec=\"/a b\\\\\\\\c/h\"\n"));
        QVERIFY(entry->contains("\nTryExec=/a b\\\\c/h\n"));
        for (const QString &bad : { QStringLiteral("/a\nExec=evil/h"), QStringLiteral("/a\tb/h"),
                 QStringLiteral("/a\rb/h"), QStringLiteral("/a\x7f/h"), QStringLiteral("/a\u0085/h"),
                 QStringLiteral("/bad\uFFFD/h"), QString(QChar(0xd800)) })
            QVERIFY2(!helperItem(BuiltHelper).desktopEntry(bad), qPrintable(bad));
    }

    // On: the entry, and the helper started; a helper already running gets no second one. Off: the
    // entry is gone and the helper quits.
    void switchesTheRealHelper()
    {
        const LoginItem item = helperItem(BuiltHelper);
        QCOMPARE(
            item.entryPath(), qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/com.vestrel.LarkwayHelper.desktop");
        QCOMPARE(item.enable(), LoginItem::Result::Switched);
        QVERIFY(QFileInfo::exists(item.entryPath()));
        QVERIFY(BusName::waitForOwner(HelperName, 20000));
        const QString program = QFileInfo(BuiltHelper).canonicalFilePath();
        QCOMPARE(ownerProgram(HelperName), program);

        QCOMPARE(item.enable(), LoginItem::Result::Switched);
        // A second helper would live long enough to ask the first to show its form.
        QElapsedTimer watching;
        watching.start();
        while (watching.elapsed() < 1500) {
            QCOMPARE(processesOf(program), 1);
            QTest::qWait(10);
        }

        QCOMPARE(item.disable(), LoginItem::Result::Switched);
        QVERIFY(!QFileInfo::exists(item.entryPath()));
        QVERIFY(TestSupport::waitUntilHelperRunsIs(false));
    }

    void unusableProgramOrFolderSwitchesNothing()
    {
        QCOMPARE(
            helperItem(QStringLiteral("/nonexistent/larkway-helper")).enable(), LoginItem::Result::ProgramUnusable);
        QTemporaryFile notAProgram;
        QVERIFY(notAProgram.open());
        QVERIFY(notAProgram.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(helperItem(notAProgram.fileName()).enable(), LoginItem::Result::ProgramUnusable);
        QCOMPARE(
            helperItem(QStringLiteral("/nonexistent/larkway-helper")).disable(), LoginItem::Result::ProgramUnusable);
        QVERIFY(!QFileInfo::exists(helperItem(BuiltHelper).entryPath()));

        // A file stands where the autostart folder must go (permissions would not stop root).
        const QString folder = LoginItem::autostartDirectory();
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QCOMPARE(helperItem(BuiltHelper).enable(), LoginItem::Result::EntryNotWritten);
        QVERIFY(!BusName::hasOwner(HelperName));
        QVERIFY(QFile::remove(folder));
    }

    // In a folder whose name needs every escape, the entry is valid and the desktop starts that
    // very program from it. GLib looks for the program before it turns %% into %: a path with a %
    // in it must still be found.
    void desktopStartsTheProgramFromAnOddFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("quotes, dollar, backquote, backslash") << "odd \"$HOME\" `x` \\n";
        QTest::newRow("percent") << "100% %u";
        QTest::newRow("percent, equals sign, quote") << "a=b 100% \"$0\"";
    }
    void desktopStartsTheProgramFromAnOddFolder()
    {
        QFETCH(QString, name);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString folder = root.filePath(name);
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/bin")));
        // The programs find their libraries beside their folder.
        QVERIFY(QFile::link(QStringLiteral(LARKWAY_BINARY_DIR "/lib"), folder + QStringLiteral("/lib")));
        const QString program = folder + QStringLiteral("/bin/larkway-helper");
        QVERIFY(QFile::copy(BuiltHelper, program));

        const LoginItem item = helperItem(program);
        QCOMPARE(item.programPath(), QFileInfo(program).canonicalFilePath());
        const std::optional<QByteArray> entry = item.desktopEntry(*item.programPath());
        QVERIFY(entry);
        const QString file = root.filePath(QStringLiteral("com.vestrel.LarkwayHelper.desktop"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(*entry);
        out.close();

        int code = -1;
        const QByteArray validation = run(QStringLiteral("desktop-file-validate"), { file }, &code);
        QVERIFY2(code == 0 && validation.trimmed().isEmpty(), validation.constData());
        const QByteArray launched = run(QStringLiteral("gio"), { QStringLiteral("launch"), file }, &code);
        QVERIFY2(code == 0, launched.constData());
        QVERIFY(BusName::waitForOwner(HelperName, 20000));
        QCOMPARE(ownerProgram(HelperName), QFileInfo(program).canonicalFilePath());
    }
};

QTEST_GUILESS_MAIN(tst_LoginItem)
#include "tst_LoginItem.moc"
