// SPDX-License-Identifier: MIT
#include "shell/AppDelegate.h"

#include "editor/NoteViewController.h"
#include "editor/NoteWindowController.h"
#include "library/SoftwareUpdateNotifications.h"
#include "library/widgets/VLSoftwareUpdateDeluxe.h"
#include "location/LocationGuru.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/LocalizedStrings.h"
#include "platform/LoginItem.h"
#include "platform/NotificationCenter.h"
#include "platform/PrivateFiles.h"
#include "platform/SecureBytes.h"
#include "platform/SystemEventNotifications.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsKeys.h"
#include "platform/widgets/Alert.h"
#include "platform/widgets/ModalDialog.h"
#include "platform/widgets/WindowList.h"
#include "platform/widgets/WindowNotifications.h"
#include "shared/WindowIdentifiers.h"
#include "shell/ChangePasswordViewController.h"
#include "shell/DisablePrivacyShieldViewController.h"
#include "shell/DockTileView.h"
#include "shell/EnablePrivacyShieldViewController.h"
#include "shell/EncryptionStrings.h"
#include "shell/EncryptionViewController.h"
#include "shell/PasswordViewController.h"
#include "shell/PrefsWindowController.h"
#include "shell/PrivacyShieldCover.h"
#include "shell/Storyboard.h"
#include "store/FolderType.h"
#include "store/NoteManager.h"
#include "store/RealmShareNotifications.h"
#include "store/Setting.h"
#include "store/Settings.h"
#include "store/SettingsValues.h"
#include "viewer/LongStoreJob.h"
#include "viewer/MenuBuilderManager.h"
#include "viewer/PrintNoteView.h"
#include "viewer/ViewerStoryboard.h"
#include "viewer/WindowController.h"
#include "weather/widgets/VLWeatherPopover.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QSettings>
#include <QUrl>

namespace {

// The helper's autostart entry and its name on the session bus.
const QString helperIdentifier = QStringLiteral("com.vestrel.LarkwayHelper");

// Once a window is about to close it leaves the delegate's list and is deleted, the observer goes
// with it, and then `closed` runs.
template <typename Controller>
void observeClosing(AppDelegate *delegate, Controller *controller, QList<Controller *> AppDelegate::*list,
                    std::function<void(AppDelegate *)> closed = {})
{
    auto token = std::make_shared<NotificationCenter::ObserverId>(0);
    QPointer<AppDelegate> self(delegate);
    *token = NotificationCenter::defaultCenter().addObserver(
        nullptr, WindowNotifications::WillClose, controller,
        [self, token, list, closed = std::move(closed)](const Notification &notification) {
            if (self) {
                QList<Controller *> &controllers = self.data()->*list;
                for (Controller *candidate : std::as_const(controllers)) {
                    if (candidate == notification.sender) {
                        controllers.removeOne(candidate);
                        candidate->deleteLater();
                        break;
                    }
                }
                if (closed)
                    closed(self);
            }
            NotificationCenter::defaultCenter().removeObserver(*token);
            *token = 0;
        });
}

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

QString applicationText(const char *key, const char *defaultText)
{
    return localizedString(QStringLiteral("Application"), QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

// An alert of a message, an informative text and the buttons; its answer (1000, 1001).
int runAlert(const QString &message, const QString &information, const QStringList &buttons)
{
    Alert alert;
    alert.setMessageText(message);
    alert.setInformativeText(information);
    for (const QString &button : buttons)
        alert.addButton(button);
    return alert.runModal();
}

// A question about Larkway Helper, answered Yes (true) or No; informationKey names its explanation.
bool askAboutHelper(const QString &question, const char *informationKey)
{
    return runAlert(question,
               applicationText(informationKey,
                   "Larkway Helper runs in the background and lets you create journal entries from the menu bar "
                   "even when Larkway isn't running."),
               { applicationText("generic.button.yes", "Yes"), applicationText("generic.button.no", "No") })
        == Alert::FirstButton;
}

QString okButton()
{
    return applicationText("generic.button.ok", "OK");
}

QString cancelButton()
{
    return applicationText("generic.button.cancel", "Cancel");
}

// Forgets what a password field holds, as far as the field lets us.
void wipeField(QLineEdit *field)
{
    if (!field)
        return;
    QString typed = field->text();
    wipeString(typed);
    field->clear();
}

// Seconds since 1 January 2001, 00:00 UTC, by the program's clock.
double secondsSinceReferenceDate()
{
    constexpr qint64 referenceDateMSecs = 978307200000LL;
    return double(Clock::shared().nowMSecs() - referenceDateMSecs) / 1000.0;
}

// Runs the privacy window until the password typed into it opens the library's key file (true) or the
// user gives up (false). After a wrong password the same dialog comes back, with what was typed.
template <typename Controller>
bool askForPrivacyPassword(NoteManager &store, const QString &identifier, const std::function<bool()> &tryAgain)
{
    const std::unique_ptr<ModalWindowController> window
        = Storyboard::instantiateWindowController(Storyboard::PrivacyShield, identifier);
    auto *dialog = window ? qobject_cast<Controller *>(window->contentViewController()) : nullptr;
    if (!dialog)
        return false;
    bool right = false;
    while (!right && ModalDialog::run(*window) == 1) {
        QString password = dialog->password();
        right = store.verifyPassword(password);
        wipeString(password);
        if (!right && !tryAgain())
            break;
    }
    wipeField(dialog->passwordTextField());
    return right;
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
    // Qt's file dialogs note the folders they showed (that of the last attached picture, say) in a
    // file all the user's Qt programs share, made readable by all: it is kept owner-only.
    const QString dialogState = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
    QDir().mkpath(QFileInfo(dialogState).absolutePath());
    PrivateFiles::makeOwnerOnly(dialogState);
    // The windows of a run come back at the next launch, also after an ordinary quit.
    UserDefaults::standard().setValue(QStringLiteral("NSQuitAlwaysKeepsWindows"), true);
    WindowRestoration::shared().registerRestorationClass(restorationClass, &AppDelegate::restoreWindowWithIdentifier);
    // A window's state names journals, entries and the search text: it is kept sealed like them.
    WindowRestoration::shared().setStateSealer(
        [](const QByteArray &bytes) { return programStore().sealData(bytes); },
        [](const QByteArray &sealed) { return programStore().openSealedData(sealed); });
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
{
    // Found while a window reads: the alert waits for the event loop.
    connect(&this->store(), &NoteManager::libraryDamaged, this, &AppDelegate::showDamagedLibraryAlert,
        Qt::QueuedConnection);
    connect(&this->store(), &NoteManager::quickEntriesNotImported, this, &AppDelegate::showQuickEntriesNotImportedAlert,
        Qt::QueuedConnection);
}

AppDelegate::~AppDelegate()
{
    delete m_preferencesWindowController;
    const QList<WindowController *> controllers = std::exchange(m_windowControllers, {});
    qDeleteAll(controllers);
    const QList<NoteWindowController *> noteControllers = std::exchange(m_noteWindowControllers, {});
    qDeleteAll(noteControllers);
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
    observeHelperNotifications();
    store.importSharedNotes();
    m_connectedToExistingDatabaseDuringPreRunLoopStage = true;
    readPrivacySetting();
    // The windows of the last run come back covered: none shows its content before the password.
    if (m_privacyShieldModeEnabled && !store.newlyCreated())
        m_privacyShieldsShowing = true;
}

void AppDelegate::applicationDidFinishLaunching()
{
    VLWeatherPopover::install();
    if (!m_connectedToExistingDatabaseDuringPreRunLoopStage) {
        if (!connectToDatabase())
            return;
        readPrivacySetting();
    }
    // A library made in this run shows no shields until the next launch.
    const bool covered = m_privacyShieldModeEnabled && !store().newlyCreated();
    if (covered)
        m_privacyShieldsShowing = true;
    if (m_windowControllers.isEmpty() && store().isConnected())
        openViewerWindowOnAllJournals();
    LocationGuru::shared();
    if (covered)
        showPrivacyShields();
    checkForUpdatesIfNeeded();
    startDockTile();
    observeHelperNotifications();
    UserDefaults &defaults = UserDefaults::standard();
    if (defaults.boolValue(UserDefaultsKeys::AskToEnableHelperApplicationLoginItem)) {
        if (shouldEnableHelperApplicationLoginItem() && enableHelperApplicationLoginItem())
            defaults.setValue(UserDefaultsKeys::EnableHelperApplicationLoginItem, true);
        defaults.setValue(UserDefaultsKeys::AskToEnableHelperApplicationLoginItem, false);
    }
}

void AppDelegate::observeHelperNotifications()
{
    // From now until quit, each quick entry the helper announces is taken in at once. The unlock
    // starts listening just before its own import, so that no announcement falls between the two.
    if (m_observingHelperNotifications)
        return;
    m_observingHelperNotifications = true;
    RealmShareNotifications::observeNoteSavedInHelperApplication(
        this, [this] { notesSavedInHelperApplicationObserver(); });
    NotificationCenter::defaultCenter().addObserver(this, VLSoftwareUpdateDeluxeQuitHelperAppsNotification,
        [this](const Notification &) { quitHelperAppsNotification(); });
}

void AppDelegate::removeObservers()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    DistributedNotificationCenter::defaultCenter().removeObserver(
        this, RealmShareNotifications::noteSavedInHelperApplication);
    center.removeObserver(this, VLSoftwareUpdateDeluxeQuitHelperAppsNotification);
    m_observingHelperNotifications = false;
    center.removeObserver(this, SystemEventNotifications::ClockDidChange);
    center.removeObserver(this, SystemEventNotifications::TimeZoneDidChange);
    center.removeObserver(this, SystemEventNotifications::DidWake);
}

bool AppDelegate::applicationShouldTerminate()
{
    saveAllNotes();
    const bool unsaved
        = std::any_of(m_windowControllers.cbegin(), m_windowControllers.cend(),
              [](const WindowController *controller) {
                  return controller->noteViewController() && controller->noteViewController()->dirty();
              })
        || std::any_of(m_noteWindowControllers.cbegin(), m_noteWindowControllers.cend(),
            [](const NoteWindowController *controller) { return controller->noteViewController()->dirty(); });
    return !unsaved || runUnsavedEntriesAlert();
}

void AppDelegate::applicationWillTerminate()
{
    // A quit from a signal or the session's end asks nothing; the question waits for the next quit.
    const Application *application = Application::shared();
    UserDefaults &defaults = UserDefaults::standard();
    if (!(application && application->isTerminatingUnattended())
        && defaults.boolValue(UserDefaultsKeys::AskToDisableHelperApplicationLoginItem)) {
        if (shouldDisableHelperApplicationLoginItem()) {
            disableHelperApplicationLoginItem();
            defaults.setValue(UserDefaultsKeys::EnableHelperApplicationLoginItem, false);
        }
        defaults.setValue(UserDefaultsKeys::AskToDisableHelperApplicationLoginItem, false);
    }
    saveAllNotes();
    removeObservers();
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
        = ViewerStoryboard::instantiateController(ViewerStoryboard::Viewer, QStringLiteral("WindowController"), this);
    auto *controller = qobject_cast<WindowController *>(made);
    if (!controller) {
        delete made;
        return nullptr;
    }
    controller->setDelegate(this);
    controller->setObjectName(identifier.value_or(newViewerWindowIdentifier()));
    WindowRestoration::shared().setRestorable(controller, restorationClass, controller);
    m_windowControllers.append(controller);
    // Made while the shields show (restored at launch, or reopened): covered before it is shown.
    if (m_privacyShieldsShowing)
        controller->showPrivacyShield();

    observeClosing(this, controller, &AppDelegate::m_windowControllers, [](AppDelegate *self) {
        // No dock brings a window back here: with the last one closed the program quits rather than
        // keep the library open unseen.
        if (self->m_windowControllers.isEmpty())
            QMetaObject::invokeMethod(self, &AppDelegate::quitAfterLastWindowClosed, Qt::QueuedConnection);
    });
    return controller;
}

WindowController *AppDelegate::frontWindowController() const
{
    const QList<QWidget *> windows = WindowList::orderedWindows();
    if (windows.isEmpty())
        return nullptr;
    for (WindowController *controller : m_windowControllers) {
        if (controller == windows.first())
            return controller;
    }
    return nullptr;
}

NoteWindowController *AppDelegate::frontNoteWindowController() const
{
    const QList<QWidget *> windows = WindowList::orderedWindows();
    if (windows.isEmpty())
        return nullptr;
    for (NoteWindowController *controller : m_noteWindowControllers) {
        if (controller == windows.first())
            return controller;
    }
    return nullptr;
}

bool AppDelegate::frontWindowOffersSelectedEntries() const
{
    if (m_privacyShieldsShowing)
        return false;
    // An entry window offers its own entry.
    if (frontNoteWindowController())
        return true;
    const WindowController *front = frontWindowController();
    return front && front->numberOfSelectedNotes() > 0;
}

NoteWindowController *AppDelegate::makeNoteWindowController(const std::optional<QString> &noteIdentifier)
{
    QObject *made
        = ViewerStoryboard::instantiateController(ViewerStoryboard::Note, QStringLiteral("NoteWindowController"), this);
    auto *controller = qobject_cast<NoteWindowController *>(made);
    if (!controller) {
        delete made;
        return nullptr;
    }
    controller->setObjectName(noteIdentifier ? noteWindowIdentifier(*noteIdentifier) : newNoteWindowIdentifier());
    WindowRestoration::shared().setRestorable(controller, restorationClass);
    m_noteWindowControllers.append(controller);
    if (m_privacyShieldsShowing)
        controller->showPrivacyShield();

    observeClosing(this, controller, &AppDelegate::m_noteWindowControllers);
    return controller;
}

void AppDelegate::openWindowForNoteWithIdentifier(const QString &noteIdentifier)
{
    if (!store().isConnected())
        return;
    for (NoteWindowController *controller : std::as_const(m_noteWindowControllers)) {
        if (controller->representedNoteIdentifier() == noteIdentifier) {
            controller->showWindow();
            return;
        }
    }
    if (NoteWindowController *controller = makeNoteWindowController(noteIdentifier)) {
        controller->specifyRepresentedNoteIdentifier(noteIdentifier);
        controller->showWindow();
    }
}

void AppDelegate::windowControllerOpenWindowForNoteWithIdentifier(
    WindowController *windowController, const QString &noteIdentifier)
{
    Q_UNUSED(windowController);
    openWindowForNoteWithIdentifier(noteIdentifier);
}

void AppDelegate::newNoteAction(QObject *sender)
{
    Q_UNUSED(sender);
    if (!store().isConnected())
        return;
    if (UserDefaults::standard().boolValue(UserDefaultsKeys::CreateNotesInViewerWindow)) {
        if (WindowController *front = frontmostWindowController())
            front->newNote();
        return;
    }
    if (NoteWindowController *controller = makeNoteWindowController())
        controller->showWindow();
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
    } else if (delegate && delegate->m_connectedToExistingDatabaseDuringPreRunLoopStage
        && hasPrefix(UIIdentifierPrefixes::NoteWindow)) {
        for (NoteWindowController *controller : std::as_const(delegate->m_noteWindowControllers)) {
            if (controller->objectName() == identifier) {
                window = controller;
                break;
            }
        }
        if (!window) {
            const QString noteIdentifier = noteIdentifierFromWindowIdentifier(identifier);
            if (NoteWindowController *controller = delegate->makeNoteWindowController(noteIdentifier)) {
                controller->specifyRepresentedNoteIdentifier(noteIdentifier);
                window = controller;
            }
        }
    } else if (delegate && delegate->m_connectedToExistingDatabaseDuringPreRunLoopStage
        && hasPrefix(UIIdentifierPrefixes::PreferencesWindow)) {
        window = delegate->preferencesWindowController();
    }
    if (window)
        completion(window, std::nullopt);
    else
        completion(nullptr, ErrorInfo { errorDomain, restorationFailedCode, {} });
}

bool AppDelegate::validateMenuItem(QAction *item) const
{
    const QString action = item->objectName();
    if (action == QLatin1String("newNoteAction") || action == QLatin1String("newViewerWindowAction")
        || action == QLatin1String("changeEncryptionPassword"))
        return !m_privacyShieldsShowing;
    if (action == QLatin1String("moveToFolderAction") || action == QLatin1String("copyToFolderAction")
        || action == QLatin1String("printInfoAction") || action == QLatin1String("printAction"))
        return frontWindowOffersSelectedEntries();
    if (action == QLatin1String("changePrivacyShieldMode")) {
        item->setText(m_privacyShieldModeEnabled
                ? applicationText("menu-bar.disable-privacy-shield-mode.title", "Deactivate Privacy…")
                : applicationText("menu-bar.enable-privacy-shield-mode.title", "Activate Privacy…"));
        return true;
    }
    return action == QLatin1String("openPreferencesWindowAction") || action == QLatin1String("checkForUpdatesAction")
        || action == QLatin1String("showHelp") || action == QLatin1String("terminate");
}

bool AppDelegate::performMenuItem(QAction *item)
{
    if (!validateMenuItem(item))
        return false;
    const QString action = item->objectName();
    if (action == QLatin1String("newViewerWindowAction"))
        newViewerWindowAction(item);
    else if (action == QLatin1String("printAction"))
        printAction(item);
    else if (action == QLatin1String("printInfoAction"))
        printInfoAction(item);
    else if (action == QLatin1String("showHelp"))
        showHelp(item);
    else if (action == QLatin1String("changeEncryptionPassword"))
        changeEncryptionPassword(item);
    else if (action == QLatin1String("changePrivacyShieldMode"))
        changePrivacyShieldMode(item);
    else if (action == QLatin1String("newNoteAction"))
        newNoteAction(item);
    else if (action == QLatin1String("checkForUpdatesAction"))
        checkForUpdatesAction(item);
    else if (action == QLatin1String("openPreferencesWindowAction"))
        openPreferencesWindowAction(item);
    else if (action == QLatin1String("terminate")) {
        if (Application *application = Application::shared())
            application->terminate();
    } else
        return false;
    return true;
}

// Move to, Copy to, printing and help

void AppDelegate::menuNeedsUpdate(QMenu *moveToMenu, QMenu *copyToMenu)
{
    if (!moveToMenu || !copyToMenu)
        return;
    if (frontWindowOffersSelectedEntries()) {
        MenuBuilderManager(&store()).buildNestedFolderMenus({
            { moveToMenu, this, [this](const QString &folder) { moveToFolderAction(folder); } },
            { copyToMenu, this, [this](const QString &folder) { copyToFolderAction(folder); } },
        });
        return;
    }
    for (QMenu *menu : { moveToMenu, copyToMenu }) {
        MenuBuilderManager::removeAllItems(*menu);
        addNoSelectedEntryItem(menu);
    }
}

void AppDelegate::addNoSelectedEntryItem(QMenu *menu)
{
    menu->addAction(applicationText("menu-bar.move-to-or-copy-to-empty-submenu-item.title", "(no selected entry)"))
        ->setEnabled(false);
}

std::unique_ptr<StoreJob> AppDelegate::makeStoreJob(QWidget *pane, const QString &activityReason)
{
    return std::make_unique<LongStoreJob>(pane, activityReason);
}

std::unique_ptr<FolderMenuBuilder> AppDelegate::makeFolderMenuBuilder(NoteManager &store)
{
    return std::make_unique<MenuBuilderManager>(&store);
}

std::unique_ptr<WindowCover> AppDelegate::makeWindowCover(QMainWindow *window)
{
    return std::make_unique<PrivacyShieldCover>(window);
}

bool AppDelegate::printNotes(const QStringList &noteIdentifiers, QPrinter &printer)
{
    PrintNoteView view(noteIdentifiers, printer, store());
    return view.print();
}

void AppDelegate::moveToFolderAction(const QString &folderIdentifier)
{
    // Checked again: the menu was built when it opened.
    if (!frontWindowOffersSelectedEntries())
        return;
    if (NoteWindowController *note = frontNoteWindowController())
        note->moveNoteToFolderWithIdentifier(folderIdentifier);
    else
        frontWindowController()->moveSelectedNotesToFolderWithIdentifier(folderIdentifier);
}

void AppDelegate::copyToFolderAction(const QString &folderIdentifier)
{
    if (!frontWindowOffersSelectedEntries())
        return;
    if (NoteWindowController *note = frontNoteWindowController())
        note->copyNoteToFolderWithIdentifier(folderIdentifier);
    else
        frontWindowController()->copySelectedNotesToFolderWithIdentifier(folderIdentifier);
}

QPrinter &AppDelegate::sharedPrintInfo()
{
    // Kept for the run, so that Page Setup's choices reach the next print; margins start at an inch.
    static QPrinter *printer = [] {
        auto *made = new QPrinter;
        made->setPageMargins(QMarginsF(72.0, 72.0, 72.0, 72.0), QPageLayout::Point);
        return made;
    }();
    return *printer;
}

void AppDelegate::printAction(QObject *sender)
{
    Q_UNUSED(sender);
    if (NoteWindowController *note = m_privacyShieldsShowing ? nullptr : frontNoteWindowController()) {
        // The printout reads the stored entry: the latest edits are saved first.
        note->saveNoteAction();
        if (!note->representedNoteIdentifier())
            return;
        QPrintDialog dialog(&sharedPrintInfo(), note);
        if (ModalDialog::run(dialog) == 1)
            note->printNote(sharedPrintInfo());
        return;
    }
    WindowController *front = m_privacyShieldsShowing ? nullptr : frontWindowController();
    if (!front)
        return;
    // The printout reads the stored entries: the editor's latest edits are saved first.
    front->saveNoteAction(this);
    if (front->selectedNoteIdentifiers().isEmpty())
        return;
    QPrinter &printer = sharedPrintInfo();
    QPrintDialog dialog(&printer, front);
    if (ModalDialog::run(dialog) != 1)
        return;
    // The pages are laid out for the paper chosen in the dialog.
    front->printSelectedNotes(printer);
}

void AppDelegate::printInfoAction(QObject *sender)
{
    Q_UNUSED(sender);
    QPageSetupDialog dialog(&sharedPrintInfo(), frontWindowController());
    ModalDialog::run(dialog);
}

std::optional<QString> AppDelegate::helpDocumentPath()
{
    // The program runs from bin/ (installed, or in the build tree); the guide lies in share/larkway.
    const QString path = QDir::cleanPath(
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/larkway/Help.pdf"));
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return path;
}

void AppDelegate::showHelp(QObject *sender)
{
    Q_UNUSED(sender);
    if (const std::optional<QString> path = helpDocumentPath())
        QDesktopServices::openUrl(QUrl::fromLocalFile(*path));
}

// Privacy shields

void AppDelegate::showPrivacyShields()
{
    for (WindowController *controller : std::as_const(m_windowControllers))
        controller->showPrivacyShield();
    for (NoteWindowController *controller : std::as_const(m_noteWindowControllers))
        controller->showPrivacyShield();
    m_privacyShieldsShowing = true;
}

void AppDelegate::hidePrivacyShields()
{
    for (WindowController *controller : std::as_const(m_windowControllers))
        controller->hidePrivacyShield();
    for (NoteWindowController *controller : std::as_const(m_noteWindowControllers))
        controller->hidePrivacyShield();
    m_privacyShieldsShowing = false;
}

bool AppDelegate::hidePrivacyShieldsIfValidPassword(const QString &password)
{
    // Checked against the key file, never the keychain, which may be out of date.
    if (!store().verifyPassword(password))
        return false;
    hidePrivacyShields();
    return true;
}

void AppDelegate::changePrivacyShieldMode(QObject *sender)
{
    Q_UNUSED(sender);
    if (m_privacyShieldModeEnabled)
        disablePrivacyShieldMode();
    else
        enablePrivacyShieldMode();
}

void AppDelegate::enablePrivacyShieldMode()
{
    if (m_privacyShieldModeEnabled)
        return;
    if (!askForPrivacyPassword<EnablePrivacyShieldViewController>(
            store(), QStringLiteral("EnablePrivacyShieldWindowController"),
            [this] { return shouldEnterPrivacyShieldsPasswordAgain(); }))
        return;
    // The mode changes only once the library holds it.
    if (storePrivacySetting(true)) {
        announcePrivacyShieldModeActivated();
        m_privacyShieldModeEnabled = true;
    }
}

void AppDelegate::disablePrivacyShieldMode()
{
    if (!m_privacyShieldModeEnabled)
        return;
    if (!askForPrivacyPassword<DisablePrivacyShieldViewController>(
            store(), QStringLiteral("DisablePrivacyShieldWindowController"),
            [this] { return shouldEnterPrivacyShieldsPasswordAgain(); }))
        return;
    const bool stored = storePrivacySetting(false);
    // A right password uncovers the windows, whether or not the setting could be stored.
    hidePrivacyShields();
    if (stored)
        m_privacyShieldModeEnabled = false;
}

bool AppDelegate::storePrivacySetting(bool enabled)
{
    SaveRequest request;
    request.putSetting(
        Setting { Settings::privacyEnabled(), enabled ? SettingsValues::yes() : SettingsValues::no() });
    if (store().executeSaveRequest(request))
        return true;
    runAlert(encryptionString("privacy-mode-not-stored.question", "Privacy could not be changed."),
        encryptionString("privacy-mode-not-stored.information",
            "The journal library did not store the change, so privacy stays as it was. Try again in a moment."),
        { okButton() });
    return false;
}

bool AppDelegate::shouldEnterPrivacyShieldsPasswordAgain()
{
    return runAlert(encryptionString("wrong-privacy-shield-password.question",
                        "The password you entered is not correct. Would you like to try again?"),
               encryptionString("wrong-privacy-shield-password.information",
                   "The password that you entered was not entered correctly. You may try entering it again."),
               { encryptionString("wrong-privacy-shield-password.button.try-again", "Try Again"), cancelButton() })
        == Alert::FirstButton;
}

void AppDelegate::announcePrivacyShieldModeActivated()
{
    runAlert(encryptionString("privacy-mode-activated.question", "Privacy activated."),
        encryptionString("privacy-mode-activated.information",
            "The next time you launch Larkway, your journals will be hidden until you enter your password."),
        { okButton() });
}

// Password change

void AppDelegate::changeEncryptionPassword(QObject *sender)
{
    Q_UNUSED(sender);
    if (m_privacyShieldsShowing)
        return;
    const std::unique_ptr<ModalWindowController> window
        = Storyboard::instantiateWindowController(Storyboard::Encryption, QStringLiteral("ChangePasswordWindowController"));
    auto *dialog = window ? qobject_cast<ChangePasswordViewController *>(window->contentViewController()) : nullptr;
    if (!dialog)
        return;
    NoteManager &store = this->store();
    // The same dialog comes back after a wrong old password or a refused change, holding what was typed.
    while (ModalDialog::run(*window) == 1) {
        QString oldPassword = dialog->oldPassword();
        QString newPassword = dialog->newPassword();
        bool done = false;
        if (!store.verifyPassword(oldPassword)) {
            done = runAlert(encryptionString("wrong-old-encryption-password.question",
                                "The old password is not correct. Would you like to enter it again?"),
                       encryptionString("wrong-old-encryption-password.information",
                           "The old password that you entered was not entered correctly. You may try entering it "
                           "again."),
                       { encryptionString("wrong-old-encryption-password.button.try-again", "Try Again"),
                           cancelButton() })
                == Alert::SecondButton;
        } else if (!store.changePassword(oldPassword, newPassword)) {
            runAlert(encryptionString("encryption-password-not-changed.question", "Your password could not be changed."),
                encryptionString("encryption-password-not-changed.information",
                    "The journal library could not store the new password. Your old password still holds."),
                { okButton() });
        } else {
            std::optional<QString> kept = store.readKeychainPassword();
            const bool inKeychain = kept && *kept == newPassword;
            if (kept)
                wipeString(*kept);
            runAlert(encryptionString("encryption-password-changed.question", "Your password was successfully changed."),
                inKeychain ? encryptionString("encryption-password-changed.information",
                                 "Your new password is now in effect. Please use this new password whenever the "
                                 "software prompts. For your convenience, the new password has also been saved to "
                                 "your Keychain.")
                           : encryptionString("encryption-password-changed-not-in-keychain.information",
                                 "Your new password is now in effect. Please use this new password whenever the "
                                 "software prompts. It could not be saved to your Keychain, so Larkway will ask for "
                                 "it when it next opens your journals."),
                { okButton() });
            done = true;
        }
        wipeString(oldPassword);
        wipeString(newPassword);
        if (done)
            break;
    }
    wipeField(dialog->oldPasswordTextField());
    wipeField(dialog->newPasswordTextField());
    wipeField(dialog->verifyTextField());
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
        // leave the folder as it is. A folder that cannot be read is no missing key file.
        const NoteManager::OpenProblem problem = store.keyFileProblem();
        if (problem.failure == NoteManager::OpenFailure::KeyFileMissing)
            showMissingKeyFileAlert();
        else
            showLibraryProblemAlert(problem);
        return quit();
    }

    std::optional<QString> password = store.keychainPassword();
    if (!password)
        password = runPasswordWindow<PasswordViewController>(QStringLiteral("PasswordWindowController"));
    int refusals = 0;
    while (password) {
        const bool opened = store.openDatabase(*password);
        wipeString(*password);
        if (opened) {
            observeHelperNotifications();
            store.importSharedNotes();
            return true;
        }
        const NoteManager::OpenProblem problem = store.lastOpenProblem();
        if (problem.failure != NoteManager::OpenFailure::WrongPassword) {
            // No other password helps: say what is wrong, change nothing, and quit.
            showLibraryProblemAlert(problem);
            return quit();
        }
        showWrongPasswordAlert(++refusals);
        password = runPasswordWindow<PasswordViewController>(QStringLiteral("PasswordWindowController"));
    }
    return quit();
}

void AppDelegate::saveAllNotes()
{
    // Entry windows first: an entry edited in an entry window and in a viewer window then keeps the
    // viewer's text.
    for (NoteWindowController *controller : std::as_const(m_noteWindowControllers))
        controller->saveNoteAction();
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

void AppDelegate::quitAfterLastWindowClosed()
{
    // A window made meanwhile (a second launch, New Window) keeps the program running.
    if (!m_windowControllers.isEmpty())
        return;
    if (Application *application = Application::shared())
        application->terminate();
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

void AppDelegate::showWrongPasswordAlert(int refusals)
{
    // A wrong password and a flipped bit in the key file look the same; after a few refusals the
    // second is as likely as the first.
    if (refusals >= 3) {
        runAlert(encryptionString("wrong-encryption-password-or-damaged-key-file.question",
                     "The encryption password is not correct, or the key file is damaged."),
            encryptionString("wrong-encryption-password-or-damaged-key-file.information",
                "The password was refused %1 times. If you are sure that it is right, the key file \"%2\" may "
                "be damaged: quit, and put the key file back from a backup. Nothing has been changed.")
                .arg(refusals)
                .arg(folderText(store().encryptionKeyFilePath())));
        return;
    }
    runAlert(encryptionString("wrong-encryption-password.question", "The encryption password is not correct."),
        encryptionString("wrong-encryption-password.information",
            "The password that you entered or the password obtained from the Keychain is not correct. Please "
            "enter the correct password."));
}

void AppDelegate::showLibraryProblemAlert(const NoteManager::OpenProblem &problem)
{
    const QString path = QDir::toNativeSeparators(problem.path);
    const QString reason = problem.reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(problem.reason);
    switch (problem.failure) {
    case NoteManager::OpenFailure::KeyFileDamaged:
        runAlert(encryptionString("damaged-key-file.question", "The key file of your journal library is damaged."),
            encryptionString("damaged-key-file.information",
                "\"%1\" is not a key file that Larkway can read, so the library cannot be unlocked. Nothing has "
                "been changed. Put the key file back from a backup, then open Larkway again.")
                .arg(path));
        return;
    case NoteManager::OpenFailure::DatabaseMissing:
    case NoteManager::OpenFailure::DatabaseDamaged:
        runAlert(encryptionString("damaged-database.question", "Your journal library is damaged."),
            encryptionString("damaged-database.information",
                "The library file \"%1\" is missing, empty or cannot be read with the library's key%2. Nothing "
                "has been changed or created. Put the library folder back from a backup, then open Larkway "
                "again; \"larkway-devtool check\" tells what is damaged.")
                .arg(path, reason));
        return;
    default:
        runAlert(encryptionString("inaccessible-library.question", "Larkway can't open your journal library."),
            encryptionString("inaccessible-library.information",
                "\"%1\" cannot be read or written%2. Nothing has been changed. Make sure that the library "
                "folder and its files belong to you and can be read and written, then open Larkway again.")
                .arg(path, reason));
        return;
    }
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

void AppDelegate::showDamagedLibraryAlert()
{
    const std::optional<NoteManager::Damage> &damage = store().damage();
    if (!damage)
        return;
    runAlert(encryptionString("damaged-library.question", "Your journal library is damaged."),
        encryptionString("damaged-library.information",
            "Part of the library file \"%1\" cannot be read (%2). Larkway shows what could be read and "
            "writes nothing more to the library until it quits, so that nothing more is lost. Keep a copy of "
            "the library folder before anything else, and check it with \"larkway-devtool check\".")
            .arg(QDir::toNativeSeparators(damage->path), damage->reason));
}

void AppDelegate::showQuickEntriesNotImportedAlert(int count)
{
    runAlert(localizedString(QStringLiteral("Application"), QStringLiteral("quick-entries-not-imported.question"),
                 QStringLiteral("Some quick entries could not be taken into the journal.")),
        localizedString(QStringLiteral("Application"), QStringLiteral("quick-entries-not-imported.information"),
            QStringLiteral("%1 quick entries written with Larkway Helper could not be imported: they were sealed "
                           "with another password, are damaged, or could not be saved. They are kept where they "
                           "are and tried again at the next launch."))
            .arg(count));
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

// The clock icon

void AppDelegate::startDockTile()
{
    if (!m_dockTileView)
        m_dockTileView = std::make_unique<DockTileView>();
    m_dockTileView->display();
    NotificationCenter &center = NotificationCenter::defaultCenter();
    for (const QString &name : { SystemEventNotifications::ClockDidChange, SystemEventNotifications::TimeZoneDidChange,
             SystemEventNotifications::DidWake })
        center.addObserver(this, name, [this](const Notification &) { updateDockTileTimer(); });
    resetDockTileTimer();
}

void AppDelegate::updateDockTile()
{
    if (m_dockTileView)
        m_dockTileView->display();
    // Read again from the wall clock at each firing: a monotonic timer stops while the computer
    // sleeps and knows nothing of clock changes.
    resetDockTileTimer();
}

void AppDelegate::updateDockTileTimer()
{
    if (m_dockTileView)
        m_dockTileView->display();
    resetDockTileTimer();
}

void AppDelegate::resetDockTileTimer()
{
    if (!m_updateDockTileTimer) {
        m_updateDockTileTimer = new ClockTimer(this);
        m_updateDockTileTimer->setSingleShot(true);
        connect(m_updateDockTileTimer, &ClockTimer::timeout, this, &AppDelegate::updateDockTile);
    }
    const QDateTime now = Clock::shared().now().toLocalTime();
    const QTime time = now.time();
    const QDateTime hour(now.date(), QTime(time.hour(), 0));
    QDateTime next = hour.addSecs(time.minute() < 30 ? 1800 : 3600);
    // A skipped hour (daylight saving) can land before now: take the next half hour after now.
    if (next <= now)
        next = now.addSecs(1800 - (time.minute() % 30) * 60 - time.second());
    m_updateDockTileTimer->start(qMax<qint64>(1, now.msecsTo(next)));
}

// Larkway Helper at login

LoginItem AppDelegate::helperLoginItem() const
{
    const QString program
        = m_helperProgramPath.value_or(QCoreApplication::applicationDirPath() + QStringLiteral("/larkway-helper"));
    return LoginItem(helperIdentifier, QStringLiteral("Larkway Helper"), program, helperIdentifier);
}

bool AppDelegate::enableHelperApplicationLoginItem()
{
    const LoginItem item = helperLoginItem();
    const LoginItem::Result result = item.enable();
    if (result == LoginItem::Result::Switched)
        return true;
    const QString information = result == LoginItem::Result::ProgramUnusable
        ? applicationText("helper-application-login-item-failed.missing-helper.information",
            "The program \"larkway-helper\" is missing beside Larkway, or cannot be started from where it is. "
            "Reinstall Larkway to get it back.")
        : applicationText("helper-application-login-item-failed.not-written.information",
            "The file \"%1\" could not be written. Check that the folder belongs to you and can be written to.")
              .arg(QDir::toNativeSeparators(item.entryPath()));
    runAlert(applicationText(
                 "helper-application-login-item-failed.question", "Larkway Helper could not be set to start at login."),
        information);
    UserDefaults::standard().setValue(UserDefaultsKeys::EnableHelperApplicationLoginItem, false);
    return false;
}

bool AppDelegate::disableHelperApplicationLoginItem()
{
    return helperLoginItem().disable() == LoginItem::Result::Switched;
}

bool AppDelegate::shouldEnableHelperApplicationLoginItem()
{
    return askAboutHelper(applicationText("should-enable-helper-application-login-item.question",
                              "Would you like to launch Larkway Helper?"),
        "should-enable-helper-application-login-item.information");
}

bool AppDelegate::shouldDisableHelperApplicationLoginItem()
{
    return askAboutHelper(applicationText("should-disable-helper-application-login-item.question",
                              "Would you like to quit Larkway Helper?"),
        "should-disable-helper-application-login-item.information");
}

void AppDelegate::quitHelperAppsNotification()
{
    disableHelperApplicationLoginItem();
}

// Preferences

PrefsWindowController *AppDelegate::preferencesWindowController()
{
    if (m_preferencesWindowControllerMade)
        return m_preferencesWindowController;
    m_preferencesWindowControllerMade = true;
    QObject *made = Storyboard::instantiateController(Storyboard::Main, QStringLiteral("PrefsWindowController"));
    m_preferencesWindowController = qobject_cast<PrefsWindowController *>(made);
    if (!m_preferencesWindowController) {
        delete made;
        return nullptr;
    }
    m_preferencesWindowController->setObjectName(preferencesWindowIdentifier());
    WindowRestoration::shared().setRestorable(m_preferencesWindowController, restorationClass);
    return m_preferencesWindowController;
}

void AppDelegate::openPreferencesWindowAction(QObject *sender)
{
    Q_UNUSED(sender);
    if (PrefsWindowController *controller = preferencesWindowController())
        controller->showWindow();
}
