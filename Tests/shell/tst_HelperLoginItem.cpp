// SPDX-License-Identifier: MIT
#include "library/SoftwareUpdateNotifications.h"
#include "platform/Application.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsKeys.h"
#include "platform/widgets/Alert.h"
#include "platform/widgets/WindowRestoration.h"
#include "shell/AppDelegate.h"
#include "shell/GeneralPrefsViewController.h"
#include "store/NoteManager.h"
#include "store/SaveRequest.h"
#include "store/Setting.h"
#include "store/Settings.h"
#include "store/SettingsValues.h"
#include "support/HelperProcess.h"
#include "support/ProcessEnd.h"
#include "support/TestSupport.h"
#include "support/XvfbDesktop.h"

#include <QCheckBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <optional>

namespace {

using TestSupport::helperAutostartEntry;
using TestSupport::waitUntilHelperRunsIs;

const QString BuiltHelper = TestSupport::builtHelperProgram();
const QString Password = QStringLiteral("secret1");
const QString EnableQuestion = QStringLiteral("Would you like to launch Larkway Helper?");
const QString DisableQuestion = QStringLiteral("Would you like to quit Larkway Helper?");
const QString FailureAlert = QStringLiteral("Larkway Helper could not be set to start at login.");

UserDefaults &defaults()
{
    return UserDefaults::standard();
}

QStringList messages(const Alert::Script &alerts)
{
    QStringList texts;
    for (const Alert::Script::Record &record : alerts.records())
        texts << record.messageText;
    return texts;
}

// Runs a tool of the X display; its standard output.
QString runX11Tool(const QString &program, const QStringList &arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(20000))
        return {};
    return QString::fromLatin1(tool.readAllStandardOutput());
}

// The windows the window manager lists, oldest first.
QStringList clientWindows()
{
    QStringList windows;
    const QString list
        = runX11Tool(QStringLiteral("xprop"), { QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST") });
    for (const QRegularExpressionMatch &id : QRegularExpression(QStringLiteral("0x[0-9a-f]+")).globalMatch(list))
        windows << id.captured();
    return windows;
}

// Whether a window asks application-modally: an alert the user must answer.
bool questionShows()
{
    const QStringList windows = clientWindows();
    return std::any_of(windows.cbegin(), windows.cend(), [](const QString &window) {
        return runX11Tool(QStringLiteral("xprop"), { QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE") })
            .contains(QLatin1String("_NET_WM_STATE_MODAL"));
    });
}

// One run of the program over an existing library, its questions answered by script.
struct Run
{
    explicit Run(const QString &helper = BuiltHelper)
        : application(&delegate)
    {
        delegate.setHelperProgramPath(helper);
    }
    void launch()
    {
        delegate.awakeFromNib();
        delegate.applicationDidFinishLaunching();
    }

    NoteManager store;
    AppDelegate delegate { &store };
    Application application;
};

}

class tst_HelperLoginItem : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        UserDefaults::setProgramName(QStringLiteral("larkway"));
        AppDelegate::initialize();
        NoteManager store;
        QVERIFY(store.createDatabase(Password));
        // Without privacy the launch asks at once (under the shields it waits for the password).
        SaveRequest request;
        request.putSetting(Setting { Settings::privacyEnabled(), SettingsValues::no() });
        QVERIFY(store.executeSaveRequest(request));
    }

    void init()
    {
        for (const QString &key : defaults().registeredDefaults().keys())
            defaults().remove(key);
        defaults().setValue(UserDefaultsKeys::VLUpdateAskedForPermission, true);
        defaults().setValue(UserDefaultsKeys::VLUpdateFrequency, 0);
    }

    void cleanup() { QVERIFY(TestSupport::stopHelper()); }

    // The launch asks once; Yes starts the helper and keeps it at login, No starts nothing. A missing
    // helper is said, and the preference stays off. Asked again (after Restore Defaults) while the
    // helper is at login, No stops it and takes it off; an open preferences box follows.
    void launchAsksOnce_data()
    {
        QTest::addColumn<QString>("helper");
        QTest::addColumn<bool>("atLogin");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("alerts");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("yes") << BuiltHelper << false << int(Alert::FirstButton) << QStringList { EnableQuestion }
                             << true;
        QTest::newRow("no") << BuiltHelper << false << int(Alert::SecondButton) << QStringList { EnableQuestion }
                            << false;
        QTest::newRow("yes, helper missing")
            << QStringLiteral("/nonexistent/larkway-helper") << false << int(Alert::FirstButton)
            << QStringList { EnableQuestion, FailureAlert } << false;
        QTest::newRow("no, at login already")
            << BuiltHelper << true << int(Alert::SecondButton) << QStringList { EnableQuestion } << false;
        QTest::newRow("yes, at login already")
            << BuiltHelper << true << int(Alert::FirstButton) << QStringList { EnableQuestion } << true;
    }
    void launchAsksOnce()
    {
        QFETCH(QString, helper);
        QFETCH(bool, atLogin);
        QFETCH(int, answer);
        QFETCH(QStringList, alerts);
        QFETCH(bool, enabled);
        {
            Run run(helper);
            if (atLogin) {
                QVERIFY(run.delegate.enableHelperApplicationLoginItem());
                QVERIFY(waitUntilHelperRunsIs(true));
            }
            GeneralPrefsViewController preferences;
            QCOMPARE(preferences.helperCheckBox()->isChecked(), atLogin);
            Alert::Script script;
            script.answer(answer);
            if (alerts.size() > 1)
                script.answer(Alert::FirstButton);
            run.launch();
            QCOMPARE(messages(script), alerts);
            QCOMPARE(preferences.helperCheckBox()->isChecked(), enabled);
            QCOMPARE(defaults().boolValue(UserDefaultsKeys::EnableHelperApplicationLoginItem), enabled);
            QVERIFY(!defaults().boolValue(UserDefaultsKeys::AskToEnableHelperApplicationLoginItem));
            QCOMPARE(QFileInfo::exists(helperAutostartEntry()), enabled);
            QVERIFY(waitUntilHelperRunsIs(enabled));
            defaults().setValue(UserDefaultsKeys::AskToDisableHelperApplicationLoginItem, false);
            run.application.terminate();
        }
        // Not asked again, whatever the preference says.
        defaults().setValue(UserDefaultsKeys::EnableHelperApplicationLoginItem, true);
        Alert::Script none;
        Run next(helper);
        next.launch();
        QVERIFY(none.records().isEmpty());
    }

    // The first quit asks whether the helper was ever on or not; Yes stops it, No leaves it running;
    // later quits ask nothing.
    void firstQuitAsks_data()
    {
        QTest::addColumn<bool>("wasOn");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("runsAfter");
        QTest::newRow("on, yes") << true << int(Alert::FirstButton) << false;
        QTest::newRow("on, no") << true << int(Alert::SecondButton) << true;
        QTest::newRow("never on, yes") << false << int(Alert::FirstButton) << false;
    }
    void firstQuitAsks()
    {
        QFETCH(bool, wasOn);
        QFETCH(int, answer);
        QFETCH(bool, runsAfter);
        defaults().setValue(UserDefaultsKeys::AskToEnableHelperApplicationLoginItem, false);
        Run run;
        run.launch();
        if (wasOn) {
            QVERIFY(run.delegate.enableHelperApplicationLoginItem());
            defaults().setValue(UserDefaultsKeys::EnableHelperApplicationLoginItem, true);
            QVERIFY(waitUntilHelperRunsIs(true));
        }
        Alert::Script script;
        script.answer(answer);
        run.application.terminate();
        QCOMPARE(messages(script), QStringList { DisableQuestion });
        QVERIFY(!defaults().boolValue(UserDefaultsKeys::AskToDisableHelperApplicationLoginItem));
        QCOMPARE(defaults().boolValue(UserDefaultsKeys::EnableHelperApplicationLoginItem), wasOn && runsAfter);
        QCOMPARE(QFileInfo::exists(helperAutostartEntry()), runsAfter);
        QVERIFY(waitUntilHelperRunsIs(runsAfter));

        Alert::Script none;
        Run next;
        next.launch();
        next.application.terminate();
        QVERIFY(none.records().isEmpty());
    }

    // SIGTERM (the session ending) quits without a question, which waits for the next quit.
    void signalQuitAsksNothing()
    {
        defaults().setValue(UserDefaultsKeys::AskToEnableHelperApplicationLoginItem, false);
        Alert::Script none;
        Run run;
        run.launch();
        QSignalSpy terminated(&run.application, &Application::terminated);
        run.application.terminateOnSignals();
        ::raise(SIGTERM);
        QTRY_COMPARE(terminated.count(), 1);
        QVERIFY(run.application.isTerminatingUnattended());
        QVERIFY(none.records().isEmpty());
        QVERIFY(defaults().boolValue(UserDefaultsKeys::AskToDisableHelperApplicationLoginItem));
    }

    // At logout (SIGTERM) while the program asks about the helper, it ends at once, having saved what a
    // quit saves, and the question counts as unanswered: it is asked again at the next launch, or quit.
    // The program itself on a private X display: the launch question shows as it starts, the quit
    // question after Ctrl+Q (File > Quit).
    void logoutDuringAQuestion_data()
    {
        QTest::addColumn<bool>("atQuit");
        QTest::newRow("launch question") << false;
        QTest::newRow("quit question") << true;
    }
    void logoutDuringAQuestion()
    {
        QFETCH(bool, atQuit);
        // The desktop points the environment at itself; what this test starts later runs without it.
        const auto saved = [](const char *name) {
            return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        };
        const auto restore = qScopeGuard([display = saved("DISPLAY"), platform = saved("QT_QPA_PLATFORM")] {
            display ? qputenv("DISPLAY", *display) : qunsetenv("DISPLAY");
            platform ? qputenv("QT_QPA_PLATFORM", *platform) : qunsetenv("QT_QPA_PLATFORM");
        });
        TestSupport::XvfbDesktop desktop;
        QVERIFY2(desktop.start(), qPrintable(desktop.error()));
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
            "xdotool is missing: Tools/install-deps installs it");
        defaults().setValue(UserDefaultsKeys::AskToEnableHelperApplicationLoginItem, !atQuit);
        QVERIFY(defaults().sync());
        const QString windowState = WindowRestoration::shared().stateFilePath();
        QFile::remove(windowState);

        QProcess larkway;
        larkway.setProcessChannelMode(QProcess::ForwardedChannels);
        larkway.start(QStringLiteral(LARKWAY_BINARY_DIR "/bin/larkway"));
        QVERIFY(larkway.waitForStarted());
        if (atQuit) {
            // It answers on the bus once it has launched; its viewer window takes the keys.
            QTRY_VERIFY_WITH_TIMEOUT(Application::askRunningInstanceToReopen(AppDelegate::busName), 60000);
            QTRY_VERIFY_WITH_TIMEOUT(!clientWindows().isEmpty(), 60000);
            runX11Tool(QStringLiteral("xdotool"),
                { QStringLiteral("windowactivate"), QStringLiteral("--sync"), clientWindows().first() });
            runX11Tool(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("ctrl+q") });
        }
        QTRY_VERIFY_WITH_TIMEOUT(questionShows(), 60000);
        // It ends within the 5 s it promises, less what a busy machine adds by keeping its thread from a
        // processor (and three times that under AddressSanitizer, which slows every step).
        constexpr qint64 promisedNs = 5'000'000'000 * (TestSupport::addressSanitizer ? 3 : 1);
        const std::optional<TestSupport::ProcessEnd> end
            = TestSupport::ProcessEnd::afterSignal(larkway.processId(), SIGTERM, 120000);
        QVERIFY2(end, "larkway did not end after SIGTERM");
        QVERIFY(larkway.waitForFinished(60000));
        qInfo("ended %.2f s after SIGTERM, %.2f s of it waiting for a processor", end->wallNs / 1e9,
            end->waitedForProcessorNs / 1e9);
        QVERIFY2(end->ownNs() < promisedNs, qPrintable(QStringLiteral("%1 ms").arg(end->ownNs() / 1'000'000)));
        QCOMPARE(larkway.exitStatus(), QProcess::NormalExit);
        QCOMPARE(larkway.exitCode(), 0);

        QVERIFY(QFileInfo::exists(windowState));
        QVERIFY(defaults().sync());
        QCOMPARE(defaults().boolValue(UserDefaultsKeys::AskToEnableHelperApplicationLoginItem), !atQuit);
        QVERIFY(defaults().boolValue(UserDefaultsKeys::AskToDisableHelperApplicationLoginItem));
        QVERIFY(!defaults().boolValue(UserDefaultsKeys::EnableHelperApplicationLoginItem));
        QVERIFY(!QFileInfo::exists(helperAutostartEntry()));
    }

    // An update that replaces the helper stops it; the preference still says on.
    void updateStopsTheHelper()
    {
        defaults().setValue(UserDefaultsKeys::AskToEnableHelperApplicationLoginItem, false);
        Run run;
        run.launch();
        QVERIFY(run.delegate.enableHelperApplicationLoginItem());
        defaults().setValue(UserDefaultsKeys::EnableHelperApplicationLoginItem, true);
        QVERIFY(waitUntilHelperRunsIs(true));
        NotificationCenter::defaultCenter().post(VLSoftwareUpdateDeluxeQuitHelperAppsNotification);
        QVERIFY(waitUntilHelperRunsIs(false));
        QVERIFY(!QFileInfo::exists(helperAutostartEntry()));
        QVERIFY(defaults().boolValue(UserDefaultsKeys::EnableHelperApplicationLoginItem));
        defaults().setValue(UserDefaultsKeys::AskToDisableHelperApplicationLoginItem, false);
    }
};

QTEST_MAIN(tst_HelperLoginItem)
#include "tst_HelperLoginItem.moc"
