// SPDX-License-Identifier: MIT
#include "platform/BusName.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsKeys.h"
#include "store/NoteManager.h"
#include "store/SaveRequest.h"
#include "store/Setting.h"
#include "store/Settings.h"
#include "store/SettingsValues.h"
#include "support/HelperProcess.h"
#include "support/InstalledTree.h"
#include "support/ProcessTree.h"
#include "support/TemporaryDataHome.h"
#include "support/TestSupport.h"
#include "support/XvfbDesktop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

const QString Password = QStringLiteral("installed password");

using TestSupport::ProcessRun;
using TestSupport::runProcess;

// The program a process runs, as the system resolved it at its start.
QString executableOf(int pid)
{
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

bool runsBelow(int pid, const QString &program)
{
    const QList<int> tree = ProcessTree::of(pid);
    return std::any_of(tree.begin() + 1, tree.end(), [&](int child) { return executableOf(child) == program; });
}

// The files the process has mapped: its libraries among them.
QString mappedFiles(int pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(maps.readAll()) : QString();
}

QStringList lines(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The X window of the process's dialog that the window manager shows; empty while it has none.
QString shownDialog(qint64 pid)
{
    for (const QString &window : lines(QStringLiteral("xdotool"),
             { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                 QString::number(pid) })) {
        const QStringList type
            = lines(QStringLiteral("xprop"), { QStringLiteral("-id"), window, QStringLiteral("_NET_WM_WINDOW_TYPE") });
        if (!type.isEmpty() && type.first().contains(QLatin1String("_NET_WM_WINDOW_TYPE_DIALOG")))
            return window;
    }
    return {};
}

// The Exec and TryExec lines of a desktop entry, as written.
QStringList execLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList found;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("Exec=") || line.startsWith("TryExec="))
            found << QString::fromUtf8(line);
    }
    return found;
}

}

// The programs as `cmake --install` puts them under a prefix of the user's choice: they find their
// libraries, their calendar reader and each other there, not in the build tree.
class tst_InstalledPrograms : public QObject
{
    Q_OBJECT

    TestSupport::InstalledTree m_tree;
    std::unique_ptr<TestSupport::TemporaryDataHome> m_dataHome;

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_tree.install(), qPrintable(m_tree.error())); }

    void init() { m_dataHome = std::make_unique<TestSupport::TemporaryDataHome>(); }

    void devtoolMakesAndCountsALibrary()
    {
        const QString devtool = m_tree.program(QStringLiteral("larkway-devtool"));
        ProcessRun result = runProcess(devtool, { QStringLiteral("create") }, Password.toUtf8() + '\n');
        QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
        QCOMPARE(result.output, QStringLiteral("created library\n"));
        result = runProcess(devtool, { QStringLiteral("stats") });
        QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
        QCOMPARE(result.output, QStringLiteral("journals 3\nentries 0\ntags 0\nwaiting quick entries 0\n"));
    }

    // The installed larkway on a desktop: it runs on the installed libraries, starts the installed
    // calendar reader, and Yes to its question about the helper writes a login item that starts the
    // installed helper, which it starts at once; then it quits as asked.
    void larkwayRunsFromThePrefix()
    {
        TestSupport::XvfbDesktop desktop;
        QVERIFY2(desktop.start(), qPrintable(desktop.error()));
        QCOMPARE(runProcess(m_tree.program(QStringLiteral("larkway-devtool")), { QStringLiteral("create") },
                     Password.toUtf8() + '\n')
                     .output,
            QStringLiteral("created library\n"));
        {
            // No shield at launch, which would hold the question back until the password is typed.
            NoteManager store;
            QVERIFY(store.openDatabase(Password));
            SaveRequest request;
            request.putSetting(Setting { Settings::privacyEnabled(), SettingsValues::no() });
            QVERIFY(store.executeSaveRequest(request));
        }
        UserDefaults::setProgramName(QStringLiteral("larkway"));
        UserDefaults &defaults = UserDefaults::standard();
        defaults.setValue(UserDefaultsKeys::VLUpdateAskedForPermission, true);
        defaults.setValue(UserDefaultsKeys::VLUpdateFrequency, 0);
        defaults.setValue(UserDefaultsKeys::AskToEnableHelperApplicationLoginItem, true);
        defaults.setValue(UserDefaultsKeys::AskToDisableHelperApplicationLoginItem, false);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("LARKWAY_CALENDAR_SERVER"));
        QProcess larkway;
        larkway.setProcessEnvironment(environment);
        larkway.setStandardOutputFile(QProcess::nullDevice());
        larkway.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        larkway.start(m_tree.program(QStringLiteral("larkway")));
        QVERIFY(larkway.waitForStarted());
        const int pid = int(larkway.processId());
        QVERIFY(BusName::waitForOwner(QStringLiteral("com.vestrel.Larkway"), 20000));

        const QString libraries = mappedFiles(pid);
        QVERIFY2(libraries.contains(
                     m_tree.path(TestSupport::InstalledTree::libraryFolder() + QStringLiteral("/liblarkway_ui.so"))),
            qPrintable(libraries));
        QVERIFY(!libraries.contains(QStringLiteral(LARKWAY_BINARY_DIR "/lib/")));
        const QString reader = m_tree.path(
            TestSupport::InstalledTree::helperProgramFolder() + QStringLiteral("/larkway-calendar-reader"));
        QTRY_VERIFY_WITH_TIMEOUT(runsBelow(pid, reader), 20000);

        QString dialog;
        QTRY_VERIFY_WITH_TIMEOUT(!(dialog = shownDialog(pid)).isEmpty(), 20000);
        // Return answers Yes, the question's first button.
        const ProcessRun answer = runProcess(QStringLiteral("xdotool"),
            { QStringLiteral("windowactivate"), QStringLiteral("--sync"), dialog, QStringLiteral("key"),
                QStringLiteral("Return") });
        QVERIFY2(answer.exitCode == 0, qPrintable(answer.errors));
        const QString helper = QFileInfo(m_tree.program(QStringLiteral("larkway-helper"))).canonicalFilePath();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(TestSupport::helperAutostartEntry()), 20000);
        QCOMPARE(execLines(TestSupport::helperAutostartEntry()),
            QStringList({ QStringLiteral("Exec=\"%1\"").arg(helper), QStringLiteral("TryExec=%1").arg(helper) }));
        QVERIFY(TestSupport::waitUntilHelperRunsIs(true));
        const uint helperPid
            = QDBusConnection::sessionBus().interface()->servicePid(TestSupport::HelperBusName).value();
        QCOMPARE(executableOf(int(helperPid)), helper);

        larkway.terminate();
        QVERIFY(larkway.waitForFinished(20000));
        QCOMPARE(larkway.exitStatus(), QProcess::NormalExit);
        QCOMPARE(larkway.exitCode(), 0);
        QVERIFY(TestSupport::stopHelper());
    }
};

QTEST_GUILESS_MAIN(tst_InstalledPrograms)
#include "tst_InstalledPrograms.moc"
