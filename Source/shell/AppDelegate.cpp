// SPDX-License-Identifier: MIT
#include "shell/AppDelegate.h"

#include "editor/NoteViewController.h"
#include "library/widgets/VLSoftwareUpdateDeluxe.h"
#include "location/LocationGuru.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/LocalizedStrings.h"
#include "platform/NotificationCenter.h"
#include "platform/SecureBytes.h"
#include "platform/UserDefaults.h"
#include "platform/widgets/Alert.h"
#include "platform/widgets/ModalDialog.h"
#include "platform/widgets/WindowList.h"
#include "platform/widgets/WindowNotifications.h"
#include "shared/WindowIdentifiers.h"
#include "shell/EncryptionStrings.h"
#include "shell/EncryptionViewController.h"
#include "shell/PasswordViewController.h"
#include "shell/Storyboard.h"
#include "shell/UserDefaultsKeys.h"
#include "store/FolderType.h"
#include "store/NoteManager.h"
#include "store/RealmShareNotifications.h"
#include "store/Settings.h"
#include "store/SettingsValues.h"
#include "viewer/ViewerStoryboard.h"
#include "viewer/WindowController.h"

#include <QAction>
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

// Seconds since 1 January 2001, 00:00 UTC, by the program's clock.
double secondsSinceReferenceDate()
{
    constexpr qint64 referenceDateMSecs = 978307200000LL;
    return double(Clock::shared().nowMSecs() - referenceDateMSecs) / 1000.0;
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
    WindowRestoration::shared().registerRestorationClass(restorationClass, &AppDelegate::restoreWindowWithIdentifier);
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

AppDelegate::~AppDelegate()
{
    const QList<WindowController *> controllers = std::exchange(m_windowControllers, {});
    qDeleteAll(controllers);
}

AppDelegate *AppDelegate::shared()
{
    Application *application = Application::shared();
    return application ? dynamic_cast<AppDelegate *>(application->delegate()) : nullptr;
}

NoteManager &AppDelegate::programStore()
{
    const AppDelegate *delegate = shared();
    return delegate ? delegate->store() : NoteManager::shared();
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
    if (m_windowControllers.isEmpty() && store().isConnected())
        openViewerWindowOnAllJournals();
    LocationGuru::shared();
    checkForUpdatesIfNeeded();
    // From now until quit, each quick entry the helper announces is taken in at once.
    RealmShareNotifications::observeNoteSavedInHelperApplication(
        this, [this] { notesSavedInHelperApplicationObserver(); });
}

bool AppDelegate::applicationShouldTerminate()
{
    saveAllNotes();
    const bool unsaved
        = std::any_of(m_windowControllers.cbegin(), m_windowControllers.cend(), [](const WindowController *controller) {
              return controller->noteViewController() && controller->noteViewController()->dirty();
          });
    return !unsaved || runUnsavedEntriesAlert();
}

void AppDelegate::applicationWillTerminate()
{
    saveAllNotes();
    DistributedNotificationCenter::defaultCenter().removeObserver(
        this, RealmShareNotifications::noteSavedInHelperApplication);
    WindowRestoration::shared().applicationWillTerminate(
        UserDefaults::standard().boolValue(QStringLiteral("NSQuitAlwaysKeepsWindows")));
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

bool AppDelegate::applicationOpenUntitledFile()
{
    return openViewerWindowOnAllJournals() != nullptr;
}

WindowController *AppDelegate::openViewerWindowOnAllJournals()
{
    WindowController *controller = makeWindowController();
    if (!controller)
        return nullptr;
    if (const std::optional<QString> all = store().allFolderIdentifier())
        controller->selectFolderWithIdentifier(*all);
    controller->show();
    return controller;
}

WindowController *AppDelegate::makeWindowController(const std::optional<QString> &identifier)
{
    QObject *made
        = ViewerStoryboard::instantiateController(ViewerStoryboard::Viewer, QStringLiteral("WindowController"));
    auto *controller = qobject_cast<WindowController *>(made);
    if (!controller) {
        delete made;
        return nullptr;
    }
    controller->setObjectName(identifier.value_or(newViewerWindowIdentifier()));
    WindowRestoration::shared().setRestorable(controller, restorationClass, controller);
    m_windowControllers.append(controller);

    // Once the window is about to close it leaves the registry, and this observer goes with it.
    auto token = std::make_shared<NotificationCenter::ObserverId>(0);
    QPointer<AppDelegate> self(this);
    *token = NotificationCenter::defaultCenter().addObserver(
        nullptr, WindowNotifications::WillClose, controller, [self, token](const Notification &notification) {
            if (self) {
                for (WindowController *candidate : std::as_const(self->m_windowControllers)) {
                    if (candidate == notification.sender) {
                        self->m_windowControllers.removeOne(candidate);
                        candidate->deleteLater();
                        break;
                    }
                }
            }
            NotificationCenter::defaultCenter().removeObserver(*token);
            *token = 0;
        });
    return controller;
}

WindowController *AppDelegate::frontmostWindowController() const
{
    for (QWidget *window : WindowList::orderedWindows()) {
        for (WindowController *controller : m_windowControllers) {
            if (controller == window)
                return controller;
        }
    }
    return nullptr;
}

void AppDelegate::newViewerWindowAction(QObject *sender)
{
    Q_UNUSED(sender);
    if (store().isConnected())
        openViewerWindowOnAllJournals();
}

std::optional<QString> AppDelegate::figureDefaultFolderIdentifierForNewNote() const
{
    const std::optional<QString> unfiled = store().unfiledFolderIdentifier();
    const WindowController *front = frontmostWindowController();
    const std::optional<QString> selected = front ? front->selectedFolderIdentifier() : std::nullopt;
    if (!selected)
        return unfiled;
    const std::optional<Folder> folder = store().folder(*selected);
    if (folder && (folder->type == FolderType::Regular || folder->type == FolderType::Unfiled))
        return *selected;
    return unfiled;
}

void AppDelegate::restoreWindowWithIdentifier(
    const QString &identifier, const KeyedArchive &state, const WindowRestoration::Completion &completion)
{
    Q_UNUSED(state);
    AppDelegate *delegate = shared();
    QWidget *window = nullptr;
    const QString normalized = identifier.normalized(QString::NormalizationForm_D);
    auto hasPrefix = [&normalized](const QString &prefix) {
        return normalized.startsWith(prefix.normalized(QString::NormalizationForm_D));
    };
    if (delegate && delegate->m_connectedToExistingDatabaseDuringPreRunLoopStage
        && hasPrefix(UIIdentifierPrefixes::ViewerWindow)) {
        for (WindowController *controller : std::as_const(delegate->m_windowControllers)) {
            if (controller->objectName() == identifier) {
                window = controller;
                break;
            }
        }
        if (!window)
            window = delegate->makeWindowController(identifier);
    }
    if (window)
        completion(window, std::nullopt);
    else
        completion(nullptr, ErrorInfo { errorDomain, restorationFailedCode, {} });
}

bool AppDelegate::validateMenuItem(QAction *item) const
{
    const QString action = item->objectName();
    if (action == QLatin1String("newViewerWindowAction"))
        return !m_privacyShieldsShowing;
    return action == QLatin1String("terminate") || action == QLatin1String("checkForUpdatesAction");
}

bool AppDelegate::performMenuItem(QAction *item)
{
    if (!validateMenuItem(item))
        return false;
    const QString action = item->objectName();
    if (action == QLatin1String("newViewerWindowAction"))
        newViewerWindowAction(item);
    else if (action == QLatin1String("checkForUpdatesAction"))
        checkForUpdatesAction(item);
    else if (action == QLatin1String("terminate")) {
        if (Application *application = Application::shared())
            application->terminate();
    }
    return true;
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
{
    for (WindowController *controller : std::as_const(m_windowControllers))
        controller->saveNoteAction(this);
}

void AppDelegate::notesSavedInHelperApplicationObserver()
{
    // While the library is closed the entries keep waiting in the exchange store.
    store().importSharedNotes();
}

void AppDelegate::checkForUpdatesAction(QObject *sender)
{
    VLSoftwareUpdateDeluxe *checker = VLSoftwareUpdateDeluxe::sharedInstance();
    if (!checker)
        return;
    const bool interactive = sender != nullptr;
    checker->setTellIfUpToDate(interactive);
    checker->setDisplayErrors(interactive);
    checker->setLoadInBackground(!interactive);
    checker->checkForUpdateUsingBundle(SoftwareUpdateBundle::mainBundle());
}

void AppDelegate::checkForUpdatesIfNeeded()
{
    UserDefaults &defaults = UserDefaults::standard();
    if (defaults.boolValue(UserDefaultsKeys::VLUpdateAskedForPermission)) {
        constexpr qint64 secondsPerDay = 86400;
        const qint64 frequency = defaults.integerValue(UserDefaultsKeys::VLUpdateFrequency);
        // Days whose seconds do not fit an integer can only come from an edited file: never check.
        if (frequency < 1 || frequency > std::numeric_limits<qint64>::max() / secondsPerDay)
            return;
        const double lastChecked = defaults.doubleValue(UserDefaultsKeys::VLLastCheckedForUpdates);
        const double now = secondsSinceReferenceDate();
        if (now - lastChecked > double(frequency * secondsPerDay)) {
            checkForUpdatesAction(nullptr);
            defaults.setValue(UserDefaultsKeys::VLLastCheckedForUpdates, now);
        }
        return;
    }

    Alert question;
    question.setMessageText(QStringLiteral("Do you want to check for an updated version?"));
    question.setInformativeText(
        QStringLiteral("To ensure that you are using the latest version, this software can automatically check for "
                       "updates. You can change the update setting in the Preferences window.\n\nNo personal "
                       "information will be transmitted."));
    question.addButton(QStringLiteral("Check Now"));
    question.addButton(QStringLiteral("Never Check"));
    question.addButton(QStringLiteral("Later"));
    switch (question.runModal()) {
    case Alert::FirstButton:
        checkForUpdatesAction(this);
        break;
    case Alert::SecondButton:
        defaults.setValue(UserDefaultsKeys::VLUpdateFrequency, 0);
        break;
    default:
        break;
    }
    defaults.setValue(UserDefaultsKeys::VLLastCheckedForUpdates, secondsSinceReferenceDate());
    defaults.setValue(UserDefaultsKeys::VLUpdateAskedForPermission, true);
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

bool AppDelegate::runUnsavedEntriesAlert()
{
    const QString table = QStringLiteral("Application");
    Alert alert;
    alert.setMessageText(localizedString(table, QStringLiteral("unsaved-entries-alert.question"),
        QStringLiteral("Your changes to an entry could not be saved.")));
    alert.setInformativeText(localizedString(table, QStringLiteral("unsaved-entries-alert.information"),
        QStringLiteral("The journal could not store the latest changes. If you quit now, they are lost. Cancel to "
                       "keep Larkway open with your changes.")));
    alert.addButton(
        localizedString(table, QStringLiteral("unsaved-entries-alert.button.quit"), QStringLiteral("Quit Anyway")));
    alert.addButton(localizedString(table, QStringLiteral("generic.button.cancel"), QStringLiteral("Cancel")));
    return alert.runModal() == Alert::FirstButton;
}
