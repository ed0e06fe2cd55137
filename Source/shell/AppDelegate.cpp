// SPDX-License-Identifier: MIT
#include "shell/AppDelegate.h"

#include "shell/ApplicationMenus.h"
#include "shell/DockClock.h"
#include "shell/HelpActions.h"
#include "shell/HelperLoginItem.h"
#include "shell/LibraryUnlock.h"
#include "shell/PasswordChangeController.h"
#include "shell/PrintActions.h"
#include "shell/PrivacyShields.h"
#include "shell/UpdateChecks.h"

#include "editor/NoteViewController.h"
#include "editor/NoteWindowController.h"
#include "library/SoftwareUpdateNotifications.h"
#include "library/widgets/VLSoftwareUpdateDeluxe.h"
#include "location/LocationGuru.h"
#include "platform/Application.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/LocalizedStrings.h"
#include "platform/LoginItem.h"
#include "platform/NotificationCenter.h"
#include "platform/PlaintextTemporaries.h"
#include "platform/PrivateFiles.h"
#include "platform/SecureBytes.h"
#include "platform/SystemEventNotifications.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsKeys.h"
#include "platform/widgets/Alert.h"
#include "platform/widgets/WindowList.h"
#include "platform/widgets/WindowNotifications.h"
#include "shared/WindowIdentifiers.h"
#include "shell/DockTileView.h"
#include "shell/PrefsWindowController.h"
#include "shell/PrivacyShieldCover.h"
#include "shell/Storyboard.h"
#include "store/FolderType.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/JournalReads.h"
#include "store/NoteManager.h"
#include "store/RealmShareNotifications.h"
#include "store/SealedFiles.h"
#include "viewer/LongStoreJob.h"
#include "viewer/MenuBuilderManager.h"
#include "viewer/ViewerStoryboard.h"
#include "viewer/WindowController.h"
#include "weather/widgets/VLWeatherPopover.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QPrinter>
#include <QSettings>

namespace {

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
    // A window's state names journals, entries and the search text: it is kept sealed like them,
    // on the writer's thread, by a sealer handed out here when the write is asked for.
    WindowRestoration::shared().setStateSealer(
        [] { return WindowRestoration::Sealer(programStore().sealedFiles().dataSealer()); },
        [](const QByteArray &sealed) { return programStore().sealedFiles().openSealedData(sealed); });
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
    , m_libraryUnlock(std::make_unique<LibraryUnlock>(this->store(), [this] { observeHelperNotifications(); }))
    , m_passwordChangeController(std::make_unique<PasswordChangeController>(*this))
    , m_privacyShields(std::make_unique<PrivacyShields>(*this))
    , m_applicationMenus(std::make_unique<ApplicationMenus>(*this))
    , m_printActions(std::make_unique<PrintActions>(*this))
    , m_updateChecks(std::make_unique<UpdateChecks>(*this))
    , m_helpActions(new HelpActions(this))
    , m_dockClock(new DockClock(this))
    , m_helperLoginItem(std::make_unique<HelperLoginItem>())
{
    // Found while a window reads: the alert waits for the event loop.
    connect(
        &this->store(), &NoteManager::libraryDamaged, this, [this] { m_libraryUnlock->showDamagedLibraryAlert(); },
        Qt::QueuedConnection);
    connect(
        &this->store(), &NoteManager::quickEntriesNotImported, this,
        [this](int count) { m_libraryUnlock->showQuickEntriesNotImportedAlert(count); }, Qt::QueuedConnection);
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
    // What an export cut short by a kill left in its folder, decrypted, goes now.
    PlaintextTemporaries::removeLeftBehindLater();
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
    // Over a shield a question would take the password being typed (its Return answering it): the
    // launch's questions wait until the shields are lifted.
    m_launchQuestionsWaiting = m_privacyShieldsShowing;
    if (!m_launchQuestionsWaiting)
        checkForUpdatesIfNeeded();
    startDockTile();
    observeHelperNotifications();
    if (!m_launchQuestionsWaiting)
        askToEnableHelperApplicationLoginItemOnce();
}

void AppDelegate::askToEnableHelperApplicationLoginItemOnce()
{
    UserDefaults &defaults = UserDefaults::standard();
    if (!defaults.boolValue(UserDefaultsKeys::AskToEnableHelperApplicationLoginItem))
        return;
    const HelperLoginItem::Reply reply = shouldEnableHelperApplicationLoginItem();
    // Closed by the session's end: asked again at the next launch.
    if (reply == HelperLoginItem::Reply::Unanswered)
        return;
    // Asked again after Restore Defaults, the helper may be at login already: No takes it off.
    if (reply == HelperLoginItem::Reply::Yes)
        enableHelperApplicationLoginItem();
    else if (HelperLoginItem::isHelperApplicationLoginItemEnabled())
        disableHelperApplicationLoginItem();
    HelperLoginItem::recordHelperApplicationLoginItem(defaults);
    defaults.setValue(UserDefaultsKeys::AskToEnableHelperApplicationLoginItem, false);
}

void AppDelegate::setPrivacyShieldsShowing(bool showing)
{
    m_privacyShieldsShowing = showing;
    if (showing || !m_launchQuestionsWaiting)
        return;
    m_launchQuestionsWaiting = false;
    // Asked once the call that lifted the shields (a Return in a shield's field) is over.
    QMetaObject::invokeMethod(
        this,
        [this] {
            checkForUpdatesIfNeeded();
            askToEnableHelperApplicationLoginItemOnce();
        },
        Qt::QueuedConnection);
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
    m_dockClock->removeObservers();
}

bool AppDelegate::applicationShouldTerminate()
{
    saveAllNotes();
    // A save under way (of a long text, on workers) ends before the program does.
    const auto unsavedIn = [](const NoteViewController *editor) {
        return editor && editor->dirty() && !editor->isSaving();
    };
    const bool unsaved = std::any_of(m_windowControllers.cbegin(), m_windowControllers.cend(),
                             [&](const WindowController *controller) { return unsavedIn(controller->noteViewController()); })
        || std::any_of(m_noteWindowControllers.cbegin(), m_noteWindowControllers.cend(),
            [&](const NoteWindowController *controller) { return unsavedIn(controller->noteViewController()); });
    if (!unsaved)
        return true;
    // Nobody is there to answer a quit by a signal (a logout): it ends with what could be stored.
    const Application *application = Application::shared();
    if (application && application->isTerminatingUnattended())
        return true;
    return runUnsavedEntriesAlert();
}

void AppDelegate::applicationWillTerminate()
{
    // A quit from a signal or the session's end asks nothing, and one that comes while the question
    // shows closes it unanswered: the question waits for the next quit.
    const Application *application = Application::shared();
    UserDefaults &defaults = UserDefaults::standard();
    if (!(application && application->isTerminatingUnattended())
        && defaults.boolValue(UserDefaultsKeys::AskToDisableHelperApplicationLoginItem)) {
        const HelperLoginItem::Reply reply = shouldDisableHelperApplicationLoginItem();
        if (reply != HelperLoginItem::Reply::Unanswered) {
            if (reply == HelperLoginItem::Reply::Yes)
                disableHelperApplicationLoginItem();
            HelperLoginItem::recordHelperApplicationLoginItem(defaults);
            defaults.setValue(UserDefaultsKeys::AskToDisableHelperApplicationLoginItem, false);
        }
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
    if (const std::optional<QString> all = store().journals().allFolderIdentifier())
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
    controller->installEventFilter(this);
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

NoteWindowController *AppDelegate::makeNoteWindowController(const std::optional<QString> &noteIdentifier)
{
    NoteWindowController *controller = ViewerStoryboard::instantiateNoteWindowController(this, noteIdentifier);
    controller->setObjectName(noteIdentifier ? noteWindowIdentifier(*noteIdentifier) : newNoteWindowIdentifier());
    if (noteIdentifier) {
        WindowRestoration::shared().setRestorable(controller, restorationClass);
    } else {
        // A new entry's window comes back only once its entry is stored, which names the window
        // after it: an empty one would not open at the next launch.
        connect(controller, &QObject::objectNameChanged, this, [controller](const QString &name) {
            WindowRestoration &restoration = WindowRestoration::shared();
            if (!name.startsWith(UIIdentifierPrefixes::NoteWindow) || restoration.isRestorable(controller))
                return;
            restoration.setRestorable(controller, restorationClass);
            restoration.invalidateRestorableState(controller);
        });
    }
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
    if (NoteWindowController *controller = makeNoteWindowController(noteIdentifier))
        controller->showWindow();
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
    const std::optional<QString> unfiled = store().journals().unfiledFolderIdentifier();
    const WindowController *front = frontmostWindowController();
    const std::optional<QString> selected = front ? front->selectedFolderIdentifier() : std::nullopt;
    if (!selected)
        return unfiled;
    std::optional<Folder> folder;
    if (!store().journals().readFolder(*selected, folder)) {
        // A journal the sidebar shows that cannot be read now is no journal gone: the entry goes where
        // the user chose, unless that is All Journals or the Trash, whose kinds are known without a read.
        const bool holdsEntries
            = !HardcodedFolderIdentifiers::isSpecial(*selected) || *selected == HardcodedFolderIdentifiers::unfiled();
        return holdsEntries ? *selected : unfiled;
    }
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
            if (NoteWindowController *controller = delegate->makeNoteWindowController(noteIdentifier))
                window = controller;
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

std::unique_ptr<StoreJob> AppDelegate::makeStoreJob(QWidget *pane, const QString &activityReason)
{
    return std::make_unique<LongStoreJob>(pane, activityReason);
}

std::unique_ptr<FolderMenuBuilder> AppDelegate::makeFolderMenuBuilder(NoteManager &store)
{
    return std::make_unique<MenuBuilderManager>(store);
}

std::unique_ptr<WindowCover> AppDelegate::makeWindowCover(QMainWindow *window)
{
    return std::make_unique<PrivacyShieldCover>(window);
}

void AppDelegate::saveAllNotes()
{
    // Entry windows first: where an entry window and a viewer both hold typed edits of one entry, the
    // entry keeps the entry window's and the viewer's are added beside it as a new entry.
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

void AppDelegate::quitAfterLastWindowClosed()
{
    // A window made meanwhile (a second launch, New Window) keeps the program running.
    Application *application = Application::shared();
    if (m_windowControllers.isEmpty() && application)
        application->terminate();
    if (!(application && application->isTerminating()))
        WindowRestoration::shared().releaseWindowsForQuit();
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // Closing the last viewer window quits: the windows are kept as they are now, the closing one
    // included, and its editor is saved first, as a quit does.
    if (event->type() == QEvent::Close && !m_privacyShieldsShowing && m_windowControllers.size() == 1
        && m_windowControllers.first() == watched) {
        saveAllNotes();
        WindowRestoration::shared().keepWindowsForQuit();
        // A refused close leaves the window open, and the program runs on.
        QPointer<QObject> window(watched);
        QMetaObject::invokeMethod(
            this,
            [this, window] {
                if (window && m_windowControllers.contains(static_cast<WindowController *>(window.data())))
                    WindowRestoration::shared().releaseWindowsForQuit();
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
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
    // A signal while it shows closes it: that quit asks nothing and goes on.
    alert.setClosesWhenUnattended(true);
    const int response = alert.runModal();
    const Application *application = Application::shared();
    return response == Alert::FirstButton || (application && application->isTerminatingUnattended());
}

// The jobs kept apart

bool AppDelegate::connectToDatabase()
{
    return m_libraryUnlock->connectToDatabase();
}

void AppDelegate::changeEncryptionPassword(QObject *sender)
{
    m_passwordChangeController->changeEncryptionPassword(sender);
}

void AppDelegate::showPrivacyShields()
{
    m_privacyShields->showPrivacyShields();
}

void AppDelegate::hidePrivacyShields()
{
    m_privacyShields->hidePrivacyShields();
}

bool AppDelegate::hidePrivacyShieldsIfValidPassword(const QString &password)
{
    return m_privacyShields->hidePrivacyShieldsIfValidPassword(password);
}

void AppDelegate::changePrivacyShieldMode(QObject *sender)
{
    m_privacyShields->changePrivacyShieldMode(sender);
}

void AppDelegate::enablePrivacyShieldMode()
{
    m_privacyShields->enablePrivacyShieldMode();
}

void AppDelegate::disablePrivacyShieldMode()
{
    m_privacyShields->disablePrivacyShieldMode();
}

void AppDelegate::readPrivacySetting()
{
    m_privacyShields->readPrivacySetting();
}

bool AppDelegate::validateMenuItem(QAction *item) const
{
    return m_applicationMenus->validateMenuItem(item);
}

bool AppDelegate::performMenuItem(QAction *item)
{
    return m_applicationMenus->performMenuItem(item);
}

void AppDelegate::menuNeedsUpdate(QMenu *moveToMenu, QMenu *copyToMenu)
{
    m_applicationMenus->menuNeedsUpdate(moveToMenu, copyToMenu);
}

void AppDelegate::addNoSelectedEntryItem(QMenu *menu)
{
    m_applicationMenus->addNoSelectedEntryItem(menu);
}

void AppDelegate::moveToFolderAction(const QString &folderIdentifier)
{
    m_applicationMenus->moveToFolderAction(folderIdentifier);
}

void AppDelegate::copyToFolderAction(const QString &folderIdentifier)
{
    m_applicationMenus->copyToFolderAction(folderIdentifier);
}

void AppDelegate::printAction(QObject *sender)
{
    m_printActions->printAction(sender);
}

void AppDelegate::printInfoAction(QObject *sender)
{
    m_printActions->printInfoAction(sender);
}

void AppDelegate::showHelp(QObject *sender)
{
    m_helpActions->showHelp(sender);
}

void AppDelegate::orderFrontStandardAboutPanel(QObject *sender)
{
    m_helpActions->orderFrontStandardAboutPanel(sender);
}

void AppDelegate::setHelpLauncher(const QString &program)
{
    m_helpActions->setHelpLauncher(program);
}

QPrinter &AppDelegate::sharedPrintInfo()
{
    return PrintActions::sharedPrintInfo();
}

bool AppDelegate::printNotes(const QStringList &noteIdentifiers, QPrinter &printer, QWidget *pane)
{
    return m_printActions->printNotes(noteIdentifiers, printer, pane);
}

std::optional<QString> AppDelegate::helpDocumentPath()
{
    return HelpActions::helpDocumentPath();
}

void AppDelegate::checkForUpdatesAction(QObject *sender)
{
    m_updateChecks->checkForUpdatesAction(sender);
}

void AppDelegate::checkForUpdatesIfNeeded()
{
    m_updateChecks->checkForUpdatesIfNeeded();
}

void AppDelegate::startDockTile()
{
    m_dockClock->startDockTile();
}

void AppDelegate::updateDockTile()
{
    m_dockClock->updateDockTile();
}

void AppDelegate::updateDockTileTimer()
{
    m_dockClock->updateDockTileTimer();
}

void AppDelegate::resetDockTileTimer()
{
    m_dockClock->resetDockTileTimer();
}

bool AppDelegate::enableHelperApplicationLoginItem()
{
    return m_helperLoginItem->enableHelperApplicationLoginItem();
}

bool AppDelegate::disableHelperApplicationLoginItem()
{
    return m_helperLoginItem->disableHelperApplicationLoginItem();
}

HelperLoginItem::Reply AppDelegate::shouldEnableHelperApplicationLoginItem()
{
    return m_helperLoginItem->shouldEnableHelperApplicationLoginItem();
}

HelperLoginItem::Reply AppDelegate::shouldDisableHelperApplicationLoginItem()
{
    return m_helperLoginItem->shouldDisableHelperApplicationLoginItem();
}

void AppDelegate::quitHelperAppsNotification()
{
    m_helperLoginItem->quitHelperAppsNotification();
}

void AppDelegate::setHelperProgramPath(const QString &path)
{
    m_helperLoginItem->setHelperProgramPath(path);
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
