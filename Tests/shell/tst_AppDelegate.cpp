// SPDX-License-Identifier: MIT
#include "platform/Application.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsKeys.h"
#include "platform/widgets/Alert.h"
#include "platform/widgets/ModalDialog.h"
#include "shell/AppDelegate.h"
#include "shell/EncryptionViewController.h"
#include "shell/ModalWindowController.h"
#include "shell/PasswordViewController.h"
#include "store/EntryReads.h"
#include "store/JournalReads.h"
#include "store/NoteManager.h"
#include "store/RealmShare.h"
#include "store/RealmShareNotifications.h"
#include "support/TestSupport.h"
#include "viewer/WindowController.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QDirIterator>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>

namespace {

const QString Generic = QStringLiteral("com.vestrel.LarkwayEncryptionPassword");
const QString Password = QStringLiteral("secret1");

const QString WrongPasswordMessage = QStringLiteral("The encryption password is not correct.");
const QString WrongOrDamagedMessage
    = QStringLiteral("The encryption password is not correct, or the key file is damaged.");
const QString WrongPasswordInformation = QStringLiteral(
    "The password that you entered or the password obtained from the keyring is not correct. Please enter the "
    "correct password.");

using TestSupport::secretTool;

QString keychainPassword()
{
    return QString::fromUtf8(secretTool({ QStringLiteral("lookup"), QStringLiteral("generic"), Generic }).output);
}

void setKeychainPassword(const QString &password)
{
    secretTool(
        { QStringLiteral("store"), QStringLiteral("--label=Larkway Encryption"), QStringLiteral("generic"), Generic },
        password.toUtf8());
}

void clearKeychain()
{
    secretTool({ QStringLiteral("clear"), QStringLiteral("generic"), Generic });
}

// Writes a quick entry into the exchange store as the helper does, without announcing it.
bool leaveQuickEntry(const QString &text)
{
    RealmShare helper(Password);
    return helper.openShare() && helper.writeSharedNote(text, QString(), false, QString(), 0.0, 0.0);
}

qint64 waitingQuickEntries()
{
    RealmShare share(Password);
    return share.openShare() ? share.sharedNoteCount().value_or(-1) : -1;
}

// The summaries of the library's Unfiled entries, sorted.
QStringList unfiledSummaries(const NoteManager &store)
{
    QStringList summaries;
    if (const std::optional<QString> unfiled = store.journals().unfiledFolderIdentifier()) {
        const QStringList identifiers = store.journals().noteIdentifiers(*unfiled).value();
        for (const QString &identifier : identifiers)
            summaries << store.entries().note(identifier).value_or(Note()).summary;
    }
    summaries.sort();
    return summaries;
}

// Runs one of the programs in build/bin to its end; its exit code, or -1.
int runProgram(const QString &name, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral(LARKWAY_BINARY_DIR "/bin/") + name, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

// Launches start past the update question and never look for updates.
void startPastTheUpdateQuestion()
{
    UserDefaults::standard().setValue(UserDefaultsKeys::VLUpdateAskedForPermission, true);
    UserDefaults::standard().setValue(UserDefaultsKeys::AskToEnableHelperApplicationLoginItem, false);
    UserDefaults::standard().setValue(UserDefaultsKeys::AskToDisableHelperApplicationLoginItem, false);
    UserDefaults::standard().setValue(UserDefaultsKeys::VLUpdateFrequency, 0);
}

template <typename Controller> Controller *contentOf(QDialog &dialog)
{
    auto *window = qobject_cast<ModalWindowController *>(&dialog);
    return window ? qobject_cast<Controller *>(window->contentViewController()) : nullptr;
}

// One launch of the program in a fresh data directory: the store, the delegate and the application
// object, with every dialog and alert answered by script. Dialogs and alerts are logged in the order
// they came.
class Launch
{
public:
    Launch()
        : application(&delegate)
        , terminated(&application, &Application::terminated)
    {
        startPastTheUpdateQuestion();
    }

    // Runs the launch as the program's entry does.
    void run()
    {
        delegate.awakeFromNib();
        delegate.applicationDidFinishLaunching();
    }

    // The setup dialog: walks to the password page and types the password twice, as a person would,
    // then presses Encrypt (or Quit).
    void answerSetup(const QString &password, bool encrypt = true)
    {
        dialogs.answer([this, password, encrypt](QDialog &dialog) {
            logDialog(dialog);
            auto *setup = contentOf<EncryptionViewController>(dialog);
            if (!setup)
                return -1;
            setup->nextButton()->click();
            QTest::keyClicks(setup->passwordTextField(), password);
            QTest::keyClicks(setup->verifyTextField(), password);
            if (!setup->encryptButton()->isEnabled())
                return -1;
            (encrypt ? setup->encryptButton() : setup->quitButton())->click();
            return dialog.result();
        });
    }

    // The password dialog, which must come fresh (empty); the password is typed and OK pressed, or
    // Cancel when there is none.
    void answerPassword(const std::optional<QString> &password)
    {
        dialogs.answer([this, password](QDialog &dialog) {
            logDialog(dialog);
            auto *sheet = contentOf<PasswordViewController>(dialog);
            if (!sheet || !sheet->password().isEmpty())
                return -1;
            if (!password) {
                sheet->cancelButton()->click();
                return dialog.result();
            }
            QTest::keyClicks(sheet->passwordTextField(), *password);
            sheet->defaultButton()->click();
            return dialog.result();
        });
    }

    void answerAlert() { alerts.answer(Alert::FirstButton); }

    // Dialogs by identifier and alerts as "alert: <message>", in the order they came.
    QStringList events() const
    {
        const QList<Alert::Script::Record> records = alerts.records();
        QStringList merged;
        qsizetype shown = 0;
        auto addAlertsUpTo = [&](qsizetype count) {
            for (; shown < count; ++shown)
                merged << QStringLiteral("alert: ") + records[shown].messageText;
        };
        for (const auto &[alertsBefore, identifier] : log) {
            addAlertsUpTo(alertsBefore);
            merged << identifier;
        }
        addAlertsUpTo(records.size());
        return merged;
    }

    NoteManager store;
    AppDelegate delegate { &store };
    Application application;
    QSignalSpy terminated;
    ModalDialog::Script dialogs;
    Alert::Script alerts;

private:
    void logDialog(const QDialog &dialog) { log.append({ alerts.records().size(), dialog.objectName() }); }

    // Each dialog with the number of alerts shown before it.
    QList<std::pair<qsizetype, QString>> log;
};

}

class tst_AppDelegate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { UserDefaults::setProgramName(QStringLiteral("larkway")); }

    void init()
    {
        m_data.reset(new QTemporaryDir);
        QVERIFY(m_data->isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data->path()));
        clearKeychain();
    }

    void registeredDefaults_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("UITextSize") << UserDefaultsKeys::UITextSize << QVariant(1);
        QTest::newRow("ShowNoteDeletionConfirmation")
            << UserDefaultsKeys::ShowNoteDeletionConfirmation << QVariant(true);
        QTest::newRow("ShowEmptyTrashConfirmation") << UserDefaultsKeys::ShowEmptyTrashConfirmation << QVariant(true);
        QTest::newRow("CreateNotesInViewerWindow") << UserDefaultsKeys::CreateNotesInViewerWindow << QVariant(true);
        QTest::newRow("VLUpdateAskedForPermission") << UserDefaultsKeys::VLUpdateAskedForPermission << QVariant(false);
        QTest::newRow("VLUpdateFrequency") << UserDefaultsKeys::VLUpdateFrequency << QVariant(7);
        QTest::newRow("VLLastCheckedForUpdates") << UserDefaultsKeys::VLLastCheckedForUpdates << QVariant(0.0);
        QTest::newRow("EnableHelperApplicationLoginItem")
            << UserDefaultsKeys::EnableHelperApplicationLoginItem << QVariant(false);
        QTest::newRow("AskToEnableHelperApplicationLoginItem")
            << UserDefaultsKeys::AskToEnableHelperApplicationLoginItem << QVariant(true);
        QTest::newRow("AskToDisableHelperApplicationLoginItem")
            << UserDefaultsKeys::AskToDisableHelperApplicationLoginItem << QVariant(true);
    }

    // Registered at start-up, and restored exactly by a factory reset after the user changed them.
    void registeredDefaults()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        UserDefaults &defaults = UserDefaults::standard();
        AppDelegate::initialize();
        QCOMPARE(defaults.registeredDefaults().size(), 10);
        QCOMPARE(defaults.initialValues(), defaults.registeredDefaults());
        QCOMPARE(defaults.value(key), value);

        defaults.setValue(key, value.typeId() == QMetaType::Bool ? QVariant(!value.toBool()) : QVariant(42));
        QVERIFY(defaults.value(key) != value);
        defaults.revertToInitialValues();
        QCOMPARE(defaults.value(key), value);
        QCOMPARE(defaults.value(key).typeId(), value.typeId());
    }

    void windowsAreAlwaysKept()
    {
        AppDelegate::initialize();
        UserDefaults stored(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/larkway",
            QStringLiteral("larkway"));
        QCOMPARE(stored.fileName(), UserDefaults::standard().fileName());
        // Written to the file, not merely registered.
        QCOMPARE(stored.value(QStringLiteral("NSQuitAlwaysKeepsWindows")), QVariant(true));
    }

    // Qt's file dialogs write the folder they showed into a state file every Qt program of the user
    // shares; from start-up on it is owner-only, also once a dialog has rewritten it.
    void fileDialogStateIsOwnerOnly()
    {
        AppDelegate::initialize();
        QTemporaryDir pictures;
        const mode_t mask = ::umask(0);
        {
            QFileDialog dialog(nullptr, QString(), pictures.path());
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QMetaObject::invokeMethod(&dialog, "accept");
        }
        ::umask(mask);
        const QString state = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
        QFile file(state);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains(QFile::encodeName(pictures.path())));
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(state).constData(), &status), 0);
        QCOMPARE(status.st_mode & 077, 0u);
    }

    void firstRunCreatesTheLibrary()
    {
        {
            Launch launch;
            launch.answerSetup(Password);
            launch.run();
            QCOMPARE(launch.events(), QStringList { "EncryptionWindowController" });
            QVERIFY(launch.store.isConnected());
            QVERIFY(launch.store.newlyCreated());
            QVERIFY(!launch.delegate.connectedToExistingDatabaseDuringPreRunLoopStage());
            QCOMPARE(launch.terminated.count(), 0);
            QCOMPARE(keychainPassword(), Password);
            // A new library starts with privacy mode on.
            QVERIFY(launch.delegate.privacyShieldModeEnabled());
            QVERIFY(launch.delegate.applicationShouldOpenUntitledFile());
        }

        // The next launch opens it with the keychain's password before the event loop, asking nothing.
        Launch next;
        next.run();
        QVERIFY(next.events().isEmpty());
        QVERIFY(next.delegate.connectedToExistingDatabaseDuringPreRunLoopStage());
        QVERIFY(next.store.isConnected());
        QVERIFY(!next.store.newlyCreated());
        QVERIFY(next.delegate.privacyShieldModeEnabled());
    }

    void quitOnTheSetupCreatesNothing()
    {
        Launch launch;
        launch.answerSetup(Password, false);
        launch.run();
        QCOMPARE(launch.events(), QStringList { "EncryptionWindowController" });
        QCOMPARE(launch.terminated.count(), 1);
        QVERIFY(!launch.store.isConnected());
        QVERIFY(!launch.store.databaseBundleExists());
        QVERIFY(keychainPassword().isEmpty());
        QVERIFY(!launch.delegate.applicationShouldOpenUntitledFile());
    }

    void unlockAsksUntilThePasswordFits_data()
    {
        QTest::addColumn<QString>("keychain");
        QTest::addColumn<QList<std::optional<QString>>>("typed");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<bool>("opened");

        const QString dialog = QStringLiteral("PasswordWindowController");
        const QString alert = QStringLiteral("alert: ") + WrongPasswordMessage;
        const std::optional<QString> cancel;
        QTest::newRow("no keychain password")
            << QString() << QList<std::optional<QString>> { Password } << QStringList { dialog } << true;
        QTest::newRow("stale keychain password")
            << QStringLiteral("oldsecret") << QList<std::optional<QString>> { Password }
            << QStringList { alert, dialog } << true;
        // From the third refusal on, a damaged key file is as likely as a wrong password.
        QTest::newRow("three wrong, then right")
            << QString() << QList<std::optional<QString>> { "wrong-1", "wrong-2", "wrong-3", Password }
            << QStringList { dialog, alert, dialog, alert, dialog, QStringLiteral("alert: ") + WrongOrDamagedMessage,
                   dialog }
            << true;
        QTest::newRow("cancel at once") << QString() << QList<std::optional<QString>> { cancel }
                                        << QStringList { dialog } << false;
        QTest::newRow("cancel after a wrong one") << QString() << QList<std::optional<QString>> { "wrong-1", cancel }
                                                  << QStringList { dialog, alert, dialog } << false;
        QTest::newRow("stale keychain password, then cancel")
            << QStringLiteral("oldsecret") << QList<std::optional<QString>> { cancel } << QStringList { alert, dialog }
            << false;
    }

    void unlockAsksUntilThePasswordFits()
    {
        QFETCH(QString, keychain);
        QFETCH(QList<std::optional<QString>>, typed);
        QFETCH(QStringList, events);
        QFETCH(bool, opened);

        makeLibrary();
        clearKeychain();
        if (!keychain.isEmpty())
            setKeychainPassword(keychain);

        Launch launch;
        for (const std::optional<QString> &password : typed)
            launch.answerPassword(password);
        for (const QString &event : events) {
            if (event.startsWith(QStringLiteral("alert: ")))
                launch.answerAlert();
        }
        launch.run();

        QCOMPARE(launch.events(), events);
        QCOMPARE(launch.dialogs.pendingAnswers(), 0);
        QCOMPARE(launch.alerts.pendingAnswers(), 0);
        for (const Alert::Script::Record &record : launch.alerts.records()) {
            if (record.messageText == WrongPasswordMessage)
                QCOMPARE(record.informativeText, WrongPasswordInformation);
            else
                QVERIFY(record.informativeText.contains(*launch.store.encryptionKeyFilePath()));
            QCOMPARE(record.buttons, QStringList { "OK" });
        }
        QVERIFY(!launch.delegate.connectedToExistingDatabaseDuringPreRunLoopStage());
        QCOMPARE(launch.store.isConnected(), opened);
        QCOMPARE(launch.terminated.count(), opened ? 0 : 1);
        QCOMPARE(launch.delegate.privacyShieldModeEnabled(), opened);
        // The password that opened the library is what the keychain holds now.
        QCOMPARE(keychainPassword(), opened ? Password : keychain);
        QVERIFY(launch.store.encryptionKeyFileExists());
    }

    void missingKeyFileIsReportedAndKept()
    {
        makeLibrary();
        NoteManager probe;
        const QString bundle = *probe.databaseBundlePath();
        QVERIFY(QFile::remove(*probe.encryptionKeyFilePath()));
        const QStringList before = QDir(bundle).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

        Launch launch;
        launch.answerAlert();
        launch.run();
        QCOMPARE(launch.alerts.records().size(), 1);
        const Alert::Script::Record alert = launch.alerts.records().first();
        QCOMPARE(alert.messageText, QStringLiteral("Larkway can't open your journal library."));
        QVERIFY2(
            alert.informativeText.contains(QStringLiteral("\"%1\"").arg(bundle)), qPrintable(alert.informativeText));
        QVERIFY(alert.informativeText.contains(QStringLiteral("\"Database.mutex\"")));
        QCOMPARE(alert.buttons, QStringList { "OK" });
        QVERIFY(launch.dialogs.records().isEmpty());
        QCOMPARE(launch.terminated.count(), 1);
        QVERIFY(!launch.store.isConnected());
        // Nothing was deleted or made.
        QCOMPARE(QDir(bundle).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
        QVERIFY(!before.isEmpty());
    }

    // A library that the right password cannot open is reported as what it is, changed in nothing,
    // and the program quits: no password loop, no new library, no advice to start one.
    void libraryThatCannotOpenIsReportedAndKept_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("named");
        QTest::newRow("database emptied") << "empty database"
                                          << "Your journal library is damaged."
                                          << "Database.realm";
        QTest::newRow("database missing") << "remove database"
                                          << "Your journal library is damaged."
                                          << "Database.realm";
        QTest::newRow("key file not a key file") << "foreign key file"
                                                 << "The key file of your journal library is damaged."
                                                 << "Database.mutex";
        QTest::newRow("key file out of reach") << "key file loop"
                                               << "Larkway can't open your journal library."
                                               << "Too many levels of symbolic links";
    }

    void libraryThatCannotOpenIsReportedAndKept()
    {
        QFETCH(QString, damage);
        QFETCH(QString, message);
        QFETCH(QString, named);
        makeLibrary();
        NoteManager probe;
        const QString database = *probe.realmStorePath();
        const QString keyFile = *probe.encryptionKeyFilePath();
        if (damage == "empty database") {
            QVERIFY(QFile::resize(database, 0));
        } else if (damage == "remove database") {
            QVERIFY(QFile::remove(database));
        } else if (damage == "foreign key file") {
            QFile file(keyFile);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray(146, 'x'));
        } else {
            QVERIFY(QFile::remove(keyFile) && QFile::link(keyFile, keyFile));
        }
        const QString bundle = *probe.databaseBundlePath();
        const auto files = [&bundle] {
            QMap<QString, QByteArray> contents;
            for (QDirIterator it(bundle, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                     QDirIterator::Subdirectories);
                 it.hasNext();) {
                QFile file(it.next());
                contents.insert(file.fileName(), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("-"));
            }
            return contents;
        };
        const QMap<QString, QByteArray> before = files();

        Launch launch;
        launch.answerAlert();
        launch.run();
        QCOMPARE(launch.events(), QStringList { QStringLiteral("alert: ") + message });
        const QString information = launch.alerts.records().first().informativeText;
        QVERIFY2(information.contains(named), qPrintable(information));
        QVERIFY(information.contains("Nothing has been changed"));
        QVERIFY(!information.contains("start a new library"));
        QCOMPARE(launch.terminated.count(), 1);
        QVERIFY(!launch.store.isConnected());
        QCOMPARE(files(), before);
    }

    // Damage found while the windows read: one alert naming the file, and nothing more is written.
    void damageFoundWhileRunningIsReportedOnce()
    {
        QString database;
        makeLibraryWithADamagedPage(database);
        if (QTest::currentTestFailed())
            return;

        Launch launch;
        launch.answerAlert();
        launch.run();
        QVERIFY(launch.store.isConnected());
        QCOMPARE(launch.delegate.windowControllers().size(), 1);
        // The windows read the entries; the alert comes once the event loop runs.
        launch.store.entries().allNotes();
        QTRY_COMPARE(launch.alerts.records().size(), 1);
        const Alert::Script::Record alert = launch.alerts.records().first();
        QCOMPARE(alert.messageText, QStringLiteral("Your journal library is damaged."));
        QVERIFY2(alert.informativeText.contains(database), qPrintable(alert.informativeText));
        launch.store.entries().allNotes();
        QTest::qWait(50);
        QCOMPARE(launch.alerts.records().size(), 1);
        SaveRequest later;
        later.addFolder(Folder::initWithNewIdentifier("Later", std::nullopt, FolderType::Regular));
        QVERIFY(!launch.store.executeSaveRequest(later));
        QCOMPARE(launch.terminated.count(), 0);
    }

    // A damaged page that the unlock's own reads pass over: the window shows at once, the read of
    // every page finds the damage before anything is written, so the waiting quick entries stay in
    // the exchange store, and one alert names the file.
    void damagedLibraryKeepsTheWaitingQuickEntries()
    {
        QString database;
        makeLibraryWithADamagedPage(database);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(leaveQuickEntry(QStringLiteral("Left while closed")));
        QVERIFY(leaveQuickEntry(QStringLiteral("And another")));

        Launch launch;
        launch.answerAlert();
        launch.run();
        QVERIFY(launch.store.isConnected());
        QCOMPARE(launch.delegate.windowControllers().size(), 1);
        QTRY_COMPARE(launch.alerts.records().size(), 1);
        const Alert::Script::Record alert = launch.alerts.records().first();
        QCOMPARE(alert.messageText, QStringLiteral("Your journal library is damaged."));
        QVERIFY2(alert.informativeText.contains(database), qPrintable(alert.informativeText));
        launch.delegate.notesSavedInHelperApplicationObserver();
        QCoreApplication::processEvents();
        QCOMPARE(waitingQuickEntries(), 2);
        QVERIFY(!launch.store.isFoundWhole());
        QCOMPARE(launch.alerts.records().size(), 1);
    }

    // No dock brings a window back: closing the last viewer window quits, one left open keeps the
    // program running.
    void closingTheLastWindowQuits()
    {
        makeLibrary();
        Launch launch;
        launch.run();
        QCOMPARE(launch.delegate.windowControllers().size(), 1);
        launch.delegate.hidePrivacyShieldsIfValidPassword(Password);
        launch.delegate.newViewerWindowAction(nullptr);
        QCOMPARE(launch.delegate.windowControllers().size(), 2);
        const QList<WindowController *> windows = launch.delegate.windowControllers();
        for (WindowController *window : windows)
            window->show();

        QVERIFY(windows.first()->close());
        QTest::qWait(20);
        QCOMPARE(launch.terminated.count(), 0);
        QVERIFY(windows.last()->close());
        QTRY_COMPARE(launch.terminated.count(), 1);
    }

    // Waiting entries that cannot be imported are reported once per launch, with how many.
    void quickEntriesLeftBehindAreReportedOnce()
    {
        makeLibrary();
        QVERIFY(leaveQuickEntry(QStringLiteral("fine")));
        RealmShare stale(QStringLiteral("an old password"));
        QVERIFY(stale.openShare() && stale.writeSharedNote("stale", QString(), false, QString(), 0, 0));

        Launch launch;
        launch.answerAlert();
        launch.run();
        QTRY_COMPARE(launch.alerts.records().size(), 1);
        const Alert::Script::Record alert = launch.alerts.records().first();
        QCOMPARE(alert.messageText, QStringLiteral("Some quick entries could not be taken into the journal."));
        QVERIFY2(alert.informativeText.startsWith("1 quick entries"), qPrintable(alert.informativeText));
        QCOMPARE(unfiledSummaries(launch.store), QStringList { "fine" });
        QCOMPARE(waitingQuickEntries(), 1);
        launch.delegate.notesSavedInHelperApplicationObserver();
        QTest::qWait(50);
        QCOMPARE(launch.alerts.records().size(), 1);
    }

    // A long backlog is imported in batches: the program answers SIGTERM within a second and keeps
    // what it imported, each entry once.
    void terminationDuringALongImportKeepsWhatWasImported()
    {
        constexpr int backlog = 300;
        makeLibrary();
        {
            RealmShare helper(Password);
            QVERIFY(helper.openShare());
            for (int i = 0; i < backlog; ++i)
                QVERIFY(helper.writeSharedNote(QStringLiteral("backlog %1").arg(i), QString(), false, QString(), 0, 0));
        }
        startPastTheUpdateQuestion();
        QProcess larkway;
        larkway.setProcessChannelMode(QProcess::ForwardedChannels);
        larkway.start(QStringLiteral(LARKWAY_BINARY_DIR "/bin/larkway"));
        QVERIFY(larkway.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(Application::askRunningInstanceToReopen(AppDelegate::busName), 20000);
        const qint64 waitingAtSignal = waitingQuickEntries();
        QVERIFY2(waitingAtSignal > 0, "the backlog was imported before the window answered");
        QElapsedTimer stopping;
        stopping.start();
        larkway.terminate();
        QVERIFY(larkway.waitForFinished(20000));
        // Under AddressSanitizer every access is checked and the exit looks for leaks.
        const qint64 bound = TestSupport::addressSanitizer ? 5000 : 1000;
        QVERIFY2(stopping.elapsed() < bound, qPrintable(QString::number(stopping.elapsed())));
        QCOMPARE(larkway.exitStatus(), QProcess::NormalExit);

        NoteManager store;
        QVERIFY(store.openDatabase(Password));
        const QStringList imported = unfiledSummaries(store);
        QCOMPARE(QSet<QString>(imported.cbegin(), imported.cend()).size(), imported.size());
        QCOMPARE(imported.size() + waitingQuickEntries(), backlog);
    }

    void failedCreationIsReportedAndOfferedAgain()
    {
        // A file stands where the library's folder must go (permissions would not stop root).
        NoteManager probe;
        const QString parent = QFileInfo(*probe.databaseBundlePath()).absolutePath();
        QVERIFY(QDir().mkpath(QFileInfo(parent).absolutePath()));
        QFile blocker(parent);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        {
            Launch launch;
            launch.answerSetup(Password);
            launch.answerAlert();
            launch.run();
            QCOMPARE(launch.events(),
                (QStringList { "EncryptionWindowController", "alert: Larkway couldn't create your journal library." }));
            QVERIFY(launch.alerts.records().first().informativeText.contains(*probe.databaseBundlePath()));
            QCOMPARE(launch.terminated.count(), 1);
            QVERIFY(!launch.store.isConnected());
            QVERIFY(!launch.store.databaseBundleExists());
        }

        QVERIFY(blocker.remove());
        Launch again;
        again.answerSetup(Password);
        again.run();
        QCOMPARE(again.events(), QStringList { "EncryptionWindowController" });
        QVERIFY(again.store.isConnected());
    }

    // Quick entries the helper left while Larkway was not running come in right after the unlock:
    // before the event loop with the keychain's password, or once a typed password opened the library.
    // One announced between that import and the end of the launch comes in too.
    void waitingQuickEntriesComeInAtUnlock_data()
    {
        QTest::addColumn<bool>("keychainHoldsPassword");
        QTest::newRow("early unlock") << true;
        QTest::newRow("typed password") << false;
    }

    void waitingQuickEntriesComeInAtUnlock()
    {
        QFETCH(bool, keychainHoldsPassword);
        makeLibrary();
        QVERIFY(leaveQuickEntry(QStringLiteral("Left while closed")));
        QVERIFY(leaveQuickEntry(QStringLiteral("And another")));
        if (!keychainHoldsPassword)
            clearKeychain();

        Launch launch;
        launch.delegate.awakeFromNib();
        // The import goes on in the event loop after its first batch.
        QTRY_COMPARE(waitingQuickEntries(), keychainHoldsPassword ? 0 : 2);
        QStringList expected { "And another", "Left while closed" };
        if (keychainHoldsPassword) {
            // Announced after the unlock's import, before the launch ends: heard, not lost.
            QCOMPARE(runProgram(QStringLiteral("larkway-devtool"), { "quick-entry", "Before the window" }), 0);
            expected = QStringList { "And another", "Before the window", "Left while closed" };
        } else {
            launch.answerPassword(Password);
        }
        launch.delegate.applicationDidFinishLaunching();
        QVERIFY(launch.store.isConnected());
        QTRY_COMPARE(waitingQuickEntries(), 0);
        QTRY_COMPARE(unfiledSummaries(launch.store), expected);
    }

    // The helper, another process, writes a quick entry and announces it on the session bus while
    // Larkway runs: it is imported at once. After the quit announcements go unheard and the entry waits.
    void announcedQuickEntryIsImportedWhileRunning()
    {
        makeLibrary();
        Launch launch;
        launch.run();
        QVERIFY(launch.store.isConnected());

        QCOMPARE(runProgram(QStringLiteral("larkway-devtool"), { "quick-entry", "Tea at five" }), 0);
        QTRY_COMPARE(unfiledSummaries(launch.store), QStringList { "Tea at five" });
        QCOMPARE(waitingQuickEntries(), 0);

        launch.delegate.applicationWillTerminate();
        int heard = 0;
        QObject listener;
        QVERIFY(RealmShareNotifications::observeNoteSavedInHelperApplication(&listener, [&heard] { ++heard; }));
        QCOMPARE(runProgram(QStringLiteral("larkway-devtool"), { "quick-entry", "After quit" }), 0);
        QTRY_COMPARE(heard, 1);
        QTest::qWait(200);
        QCOMPARE(unfiledSummaries(launch.store), QStringList { "Tea at five" });
        QCOMPARE(waitingQuickEntries(), 1);
    }

    // The program itself: it takes in the entry left before it started, then one announced while it
    // runs, and ends on SIGTERM through its quit path.
    void programImportsQuickEntries()
    {
        makeLibrary();
        QVERIFY(leaveQuickEntry(QStringLiteral("Left while closed")));
        // The program reads the same preferences file.
        startPastTheUpdateQuestion();
        QProcess larkway;
        larkway.setProcessChannelMode(QProcess::ForwardedChannels);
        larkway.start(QStringLiteral(LARKWAY_BINARY_DIR "/bin/larkway"));
        QVERIFY(larkway.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(waitingQuickEntries(), 0, 20000);
        // It answers on the bus once its event loop runs, that is after it finished launching.
        QTRY_VERIFY_WITH_TIMEOUT(Application::askRunningInstanceToReopen(AppDelegate::busName), 20000);

        QCOMPARE(runProgram(QStringLiteral("larkway-devtool"), { "quick-entry", "Tea at five" }), 0);
        QTRY_COMPARE_WITH_TIMEOUT(waitingQuickEntries(), 0, 20000);
        larkway.terminate();
        QVERIFY(larkway.waitForFinished(20000));
        QCOMPARE(larkway.exitStatus(), QProcess::NormalExit);
        QCOMPARE(larkway.exitCode(), 0);

        NoteManager store;
        QVERIFY(store.openDatabase(Password));
        QCOMPARE(unfiledSummaries(store), (QStringList { "Left while closed", "Tea at five" }));
    }

private:
    // A library made by an earlier run, its password in the keychain.
    void makeLibrary()
    {
        NoteManager store;
        QVERIFY(store.createDatabase(Password));
    }

    // Such a library with 120 entries and a bit flipped in a page two thirds into its database file.
    void makeLibraryWithADamagedPage(QString &database)
    {
        NoteManager maker;
        QVERIFY(maker.createDatabase(Password));
        SaveRequest request;
        for (int i = 0; i < 120; ++i) {
            const QDateTime now = QDateTime::currentDateTimeUtc();
            const QString text = QStringLiteral("entry %1 ").arg(i) + QString(1500, QLatin1Char('a' + i % 26));
            request.addNote(Note::initWithNewIdentifier(*maker.journals().unfiledFolderIdentifier(), text.left(30),
                text, now, now, now, "UTC", false, QString(), 0, 0, text.toUtf8(), Paperclips(), TagAssignmentLog()));
        }
        QVERIFY(maker.executeSaveRequest(request));
        database = *maker.realmStorePath();
        QFile file(database);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 offset = (file.size() / 4096 * 2 / 3) * 4096 + 2000;
        char byte = 0;
        QVERIFY(file.seek(offset) && file.getChar(&byte) && file.seek(offset) && file.putChar(char(byte ^ 0x10)));
    }

    std::unique_ptr<QTemporaryDir> m_data;
};

QTEST_MAIN(tst_AppDelegate)
#include "tst_AppDelegate.moc"
