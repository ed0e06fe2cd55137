// SPDX-License-Identifier: MIT
#include "shell/AppDelegate.h"

#include "location/LocationGuru.h"
#include "platform/Application.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/LocalizedStrings.h"
#include "platform/SecureBytes.h"
#include "platform/UserDefaults.h"
#include "platform/widgets/Alert.h"
#include "platform/widgets/ModalDialog.h"
#include "shell/EncryptionStrings.h"
#include "shell/EncryptionViewController.h"
#include "shell/PasswordViewController.h"
#include "shell/Storyboard.h"
#include "shell/UserDefaultsKeys.h"
#include "store/NoteManager.h"
#include "store/RealmShareNotifications.h"
#include "store/Settings.h"
#include "store/SettingsValues.h"

#include <QDir>

namespace {

QVariantMap registeredDefaults()
{
    return {
        { UserDefaultsKeys::UITextSize, 1 },
        { UserDefaultsKeys::ShowNoteDeletionConfirmation, true },
        { UserDefaultsKeys::ShowEmptyTrashConfirmation, true },
        { UserDefaultsKeys::CreateNotesInViewerWindow, true },
        { UserDefaultsKeys::VLUpdateAskedForPermission, false },
        { UserDefaultsKeys::VLUpdateFrequency, 7 },
        { UserDefaultsKeys::VLLastCheckedForUpdates, 0.0 },
        { UserDefaultsKeys::EnableHelperApplicationLoginItem, false },
        { UserDefaultsKeys::AskToEnableHelperApplicationLoginItem, true },
        { UserDefaultsKeys::AskToDisableHelperApplicationLoginItem, true },
    };
}

void runAlert(const QString &message, const QString &information)
{
    Alert alert;
    alert.setMessageText(message);
    alert.setInformativeText(information);
    alert.addButton(
        localizedString(QStringLiteral("Application"), QStringLiteral("generic.button.ok"), QStringLiteral("OK")));
    alert.runModal();
}

QString folderText(const std::optional<QString> &path)
{
    return path ? QDir::toNativeSeparators(*path) : QString();
}

}

void AppDelegate::initialize()
{
    static bool initialized = false;
    if (initialized)
        return;
    initialized = true;
    setupDefaults();
    // The windows of a run come back at the next launch, also after an ordinary quit.
    UserDefaults::standard().setValue(QStringLiteral("NSQuitAlwaysKeepsWindows"), true);
}

void AppDelegate::setupDefaults()
{
    UserDefaults &defaults = UserDefaults::standard();
    defaults.registerDefaults(registeredDefaults());
    defaults.setInitialValues(registeredDefaults());
}

AppDelegate::AppDelegate(NoteManager *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{ }

AppDelegate::~AppDelegate() = default;

AppDelegate *AppDelegate::shared()
{
    Application *application = Application::shared();
    return application ? dynamic_cast<AppDelegate *>(application->delegate()) : nullptr;
}

NoteManager &AppDelegate::store() const
{
    return m_store ? *m_store : NoteManager::shared();
}

void AppDelegate::awakeFromNib()
{
    NoteManager &store = this->store();
    if (!store.databaseBundleExists() || !store.encryptionKeyFileExists())
        return;
    std::optional<QString> password = store.keychainPassword();
    if (!password)
        return;
    const bool opened = store.openDatabase(*password);
    wipeString(*password);
    if (!opened)
        return;
    store.importSharedNotes();
    m_connectedToExistingDatabaseDuringPreRunLoopStage = true;
    readPrivacySetting();
}

void AppDelegate::applicationDidFinishLaunching()
{
    if (!m_connectedToExistingDatabaseDuringPreRunLoopStage) {
        if (!connectToDatabase())
            return;
        readPrivacySetting();
    }
    LocationGuru::shared();
    // From now until quit, each quick entry the helper announces is taken in at once.
    RealmShareNotifications::observeNoteSavedInHelperApplication(
        this, [this] { notesSavedInHelperApplicationObserver(); });
}

void AppDelegate::applicationWillTerminate()
{
    saveAllNotes();
    DistributedNotificationCenter::defaultCenter().removeObserver(
        this, RealmShareNotifications::noteSavedInHelperApplication);
}

void AppDelegate::applicationWillResignActive()
{
    saveAllNotes();
}

void AppDelegate::applicationWillHide()
{
    saveAllNotes();
}

bool AppDelegate::applicationShouldOpenUntitledFile()
{
    return store().isConnected();
}

bool AppDelegate::connectToDatabase()
{
    NoteManager &store = this->store();
    if (!store.databaseBundleExists()) {
        std::optional<QString> password
            = runPasswordWindow<EncryptionViewController>(QStringLiteral("EncryptionWindowController"));
        if (!password)
            return quit();
        const bool created = store.createDatabase(*password);
        wipeString(*password);
        if (created)
            return true;
        // The store has removed what it made, so the next launch offers the setup again.
        showCreationFailedAlert();
        return quit();
    }
    if (!store.encryptionKeyFileExists()) {
        // Without its key file the library can never be opened: say so rather than vanish, and
        // leave the folder as it is.
        showMissingKeyFileAlert();
        return quit();
    }

    std::optional<QString> password = store.keychainPassword();
    if (!password)
        password = runPasswordWindow<PasswordViewController>(QStringLiteral("PasswordWindowController"));
    while (password) {
        const bool opened = store.openDatabase(*password);
        wipeString(*password);
        if (opened) {
            store.importSharedNotes();
            return true;
        }
        showWrongPasswordAlert();
        password = runPasswordWindow<PasswordViewController>(QStringLiteral("PasswordWindowController"));
    }
    return quit();
}

void AppDelegate::saveAllNotes()
{ }

void AppDelegate::notesSavedInHelperApplicationObserver()
{
    // While the library is closed the entries keep waiting in the exchange store.
    store().importSharedNotes();
}

bool AppDelegate::quit()
{
    if (Application *application = Application::shared())
        application->terminate();
    return false;
}

void AppDelegate::readPrivacySetting()
{
    if (store().setting(Settings::privacyEnabled()) == SettingsValues::yes())
        m_privacyShieldModeEnabled = true;
}

template <typename Controller> std::optional<QString> AppDelegate::runPasswordWindow(const QString &identifier)
{
    const std::unique_ptr<ModalWindowController> window
        = Storyboard::instantiateWindowController(Storyboard::Encryption, identifier);
    if (!window)
        return std::nullopt;
    const int code = ModalDialog::run(*window);
    auto *controller = qobject_cast<Controller *>(window->contentViewController());
    if (code != 1 || !controller)
        return std::nullopt;
    return controller->password();
}

void AppDelegate::showWrongPasswordAlert()
{
    runAlert(encryptionString("wrong-encryption-password.question", "The encryption password is not correct."),
        encryptionString("wrong-encryption-password.information",
            "The password that you entered or the password obtained from the Keychain is not correct. Please "
            "enter the correct password."));
}

void AppDelegate::showMissingKeyFileAlert()
{
    runAlert(encryptionString("missing-encryption-key-file.question", "Larkway can't open your journal library."),
        encryptionString("missing-encryption-key-file.information",
            "The key file \"Database.mutex\" is missing from the library folder \"%1\", so the library cannot be "
            "unlocked. Nothing has been changed or deleted. Put the key file back from a backup, or move the "
            "folder elsewhere to start a new library, then open Larkway again.")
            .arg(folderText(store().databaseBundlePath())));
}

void AppDelegate::showCreationFailedAlert()
{
    runAlert(encryptionString("database-creation-failed.question", "Larkway couldn't create your journal library."),
        encryptionString("database-creation-failed.information",
            "The new encrypted library could not be made in the folder \"%1\". Nothing of it was kept, so the "
            "setup starts again at the next launch. Check that the disk has free space and that the folder can "
            "be written to.")
            .arg(folderText(store().databaseBundlePath())));
}
