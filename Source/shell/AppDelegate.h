// SPDX-License-Identifier: MIT
#pragma once

#include "platform/ApplicationDelegate.h"
#include "platform/ErrorInfo.h"
#include "platform/widgets/WindowRestoration.h"
#include "shell/HelperLoginItem.h"
#include "store/NoteManager.h"
#include "store/RealmShareNotifications.h"
#include "viewer/ViewerHost.h"
#include "viewer/WindowController.h"

#include <QList>
#include <QObject>

#include <memory>
#include <optional>

class ApplicationMenus;
class DockClock;
class HelpActions;
class LibraryUnlock;
class PasswordChangeController;
class PrintActions;
class PrivacyShields;
class UpdateChecks;
class PrefsWindowController;
class QAction;
class QMenu;
class QPrinter;
class WindowController;
class NoteWindowController;

// The main program's application delegate: registers the preferences' defaults, unlocks or creates
// the journal library at launch, imports the helper's quick entries from then until quit, and saves
// the open editors when the program is hidden, left or quit.
class AppDelegate : public QObject, public ApplicationDelegate, public ViewerHost, public WindowControllerDelegate
{
    Q_OBJECT
public:
    // The program's name on the session bus, held by the running instance.
    static inline const QString busName = QString(RealmShareNotifications::larkwayBusName);

    // The name under which AppDelegate makes the windows of the last run again.
    static inline const QString restorationClass = QStringLiteral("AppDelegate");
    // The domain and code of a window that cannot be restored.
    static inline const QString errorDomain = QStringLiteral("LarkwayDomain");
    static constexpr qint64 restorationFailedCode = 100;

    // Runs setupDefaults, keeps the windows of a run for the next launch and makes AppDelegate the
    // restoration class of its windows; once, before the first delegate is made.
    static void initialize();
    // Registers the ten preferences' defaults, which are also what a factory reset restores.
    static void setupDefaults();

    // The store is NoteManager::shared() unless one is given (tests give their own).
    explicit AppDelegate(NoteManager *store = nullptr, QObject *parent = nullptr);
    ~AppDelegate() override;

    // The delegate of the shared Application, if it is an AppDelegate.
    static AppDelegate *shared();
    // The library the program's windows show: the shared delegate's store, else NoteManager::shared().
    static NoteManager &programStore();
    // This delegate's library, which its windows show.
    NoteManager &store() const override;

    // Privacy mode is on: the library's setting said so at unlock, or the user switched it on.
    bool privacyShieldModeEnabled() const { return m_privacyShieldModeEnabled; }
    void setPrivacyShieldModeEnabled(bool enabled) { m_privacyShieldModeEnabled = enabled; }
    // The privacy shields cover the windows now; a viewer window made meanwhile is covered before it
    // is first shown.
    bool privacyShieldsShowing() const override { return m_privacyShieldsShowing; }
    // Lifting the shields lets the launch's questions come, when they waited for it.
    void setPrivacyShieldsShowing(bool showing);

    // Privacy shields. The shields cover an open library: saving, quick-entry imports and the store's
    // notifications go on beneath them.
    void showPrivacyShields();
    void hidePrivacyShields();
    // True when the password opens the library's key file; the shields are gone then.
    bool hidePrivacyShieldsIfValidPassword(const QString &password);
    // Switches privacy mode on (from the next launch) or off (at once) after asking for the password.
    void changePrivacyShieldMode(QObject *sender);
    void enablePrivacyShieldMode();
    void disablePrivacyShieldMode();

    // Replaces the library's encryption password after asking for the old and the new one.
    void changeEncryptionPassword(QObject *sender);

    // Printing, help and the About panel.
    void printAction(QObject *sender);
    void printInfoAction(QObject *sender);
    void showHelp(QObject *sender);
    // Help > About Larkway: the program's name and version.
    void orderFrontStandardAboutPanel(QObject *sender);
    // The program that opens the guide: "xdg-open" unless another is given (tests); empty for the
    // desktop services' own choice.
    void setHelpLauncher(const QString &program);
    // The page set-up that every print uses.
    static QPrinter &sharedPrintInfo();
    // The stored entries printed as the viewer prints them.
    bool printNotes(const QStringList &noteIdentifiers, QPrinter &printer, QWidget *pane) override;
    // The installed "Help.pdf" (share/larkway beside the program's bin folder); none when missing.
    static std::optional<QString> helpDocumentPath();

    // A window's Move to and Copy to menus, about to open: both list the journals when the front
    // window has selected entries and no shield shows, else a disabled placeholder.
    void menuNeedsUpdate(QMenu *moveToMenu, QMenu *copyToMenu) override;
    // That placeholder, also what the menus hold before they first open (an empty menu does not open).
    void addNoSelectedEntryItem(QMenu *menu) override;
    // Moves or copies the front window's selected entries into the journal.
    void moveToFolderAction(const QString &folderIdentifier);
    void copyToFolderAction(const QString &folderIdentifier);

    // Before the event loop runs: opens the library with the keychain's password, silently, and takes
    // in the quick entries that the helper left meanwhile.
    void awakeFromNib();
    bool connectedToExistingDatabaseDuringPreRunLoopStage() const
    {
        return m_connectedToExistingDatabaseDuringPreRunLoopStage;
    }

    void applicationDidFinishLaunching() override;
    // Saves every editor first; when an edit could not be saved the user chooses between quitting
    // anyway and staying (false).
    bool applicationShouldTerminate() override;
    void applicationWillTerminate() override;
    void applicationWillResignActive() override;
    void applicationWillHide() override;
    // Whether the library is open.
    bool applicationShouldOpenUntitledFile() override;
    // Opens a viewer window on All Journals; false when none could be made.
    bool applicationOpenUntitledFile() override;

    // Window factories and registry. A viewer window joins the registry when it is made and leaves
    // it when it is about to close; it is not shown.
    WindowController *makeWindowController(const std::optional<QString> &identifier = std::nullopt);
    QList<WindowController *> windowControllers() const { return m_windowControllers; }
    // The viewer of the frontmost viewer window, whatever other windows lie in front of it.
    WindowController *frontmostWindowController() const;
    // The viewer of the front window, when the front window is a viewer window.
    WindowController *frontWindowController() const;
    // The entry window in front of every other window, if that is one.
    NoteWindowController *frontNoteWindowController() const;
    void newViewerWindowAction(QObject *sender);
    // The journal of a new entry: the front viewer's selected journal when it is a Regular journal
    // or Unfiled, else Unfiled.
    std::optional<QString> figureDefaultFolderIdentifierForNewNote() const override;
    // Makes a window of the last run again, or fails with "LarkwayDomain" code 100; the completion
    // is called before this returns.
    static void restoreWindowWithIdentifier(
        const QString &identifier, const KeyedArchive &state, const WindowRestoration::Completion &completion);

    // Entry windows, kept while they are open like viewer windows. The window of a stored entry is
    // "NoteWindow:<entry>", that of a new entry "NewNoteWindow:<UUID>" until its first save.
    NoteWindowController *makeNoteWindowController(const std::optional<QString> &noteIdentifier = std::nullopt);
    QList<NoteWindowController *> noteWindowControllers() const { return m_noteWindowControllers; }
    // Brings the entry's own window to the front, or opens one.
    void openWindowForNoteWithIdentifier(const QString &noteIdentifier);
    void windowControllerOpenWindowForNoteWithIdentifier(
        WindowController *windowController, const QString &noteIdentifier) override;
    // A new entry: in the front viewer window, or in a window of its own when "CreateNotesInViewerWindow"
    // is off.
    void newNoteAction(QObject *sender) override;

    // Application-level menu items: whether one is enabled, and running its command.
    bool validateMenuItem(QAction *item) const override;
    bool performMenuItem(QAction *item) override;

    // What the windows ask of the program besides: the viewer's long store jobs with their sheets, its
    // journal choosers, and the privacy shield's cover of a window.
    std::unique_ptr<StoreJob> makeStoreJob(QWidget *pane, const QString &activityReason) override;
    std::unique_ptr<FolderMenuBuilder> makeFolderMenuBuilder(NoteManager &store) override;
    std::unique_ptr<WindowCover> makeWindowCover(QMainWindow *window) override;

    // Opens the library, with the keychain's password or the one the user types until it fits, or
    // creates one after the first-run setup. An opened library takes in the helper's waiting quick
    // entries. False when the library stays closed; the application has then been told to terminate.
    bool connectToDatabase();
    // Saves the entry shown in every open editor that has unsaved edits.
    void saveAllNotes();
    // The helper announced a quick entry: imports what waits in the exchange store.
    void notesSavedInHelperApplicationObserver();

    // Checks for a newer version: with a sender (the menu) it waits and reports what it finds, with
    // none it looks in the background and shows only an offer.
    void checkForUpdatesAction(QObject *sender);
    // At launch: asks once whether updates may be looked for, then checks silently when the chosen
    // number of days has passed.
    void checkForUpdatesIfNeeded();

    // The clock as the program's window icon (DockTileView): drawn at once, then again at each local
    // full and half hour, and at once after the clock or the time zone changed or the computer woke.
    // Launch installs it, observes those events and starts the timer.
    void startDockTile();
    // The timer's firing: redraws and arms the timer for the next full or half hour.
    void updateDockTile();
    // After a clock, time-zone or wake event: redraws and realigns the timer.
    void updateDockTileTimer();
    void resetDockTileTimer();

    // Larkway Helper at login. Switching on writes its autostart entry and starts it; when that
    // cannot be done an alert says so, "EnableHelperApplicationLoginItem" is stored false and the
    // answer is false. Switching off removes the entry and asks the running helper to quit. Without
    // the helper program nothing is switched.
    bool enableHelperApplicationLoginItem();
    bool disableHelperApplicationLoginItem();
    // The questions; unanswered when a signal (the session's end) closed them.
    HelperLoginItem::Reply shouldEnableHelperApplicationLoginItem();
    HelperLoginItem::Reply shouldDisableHelperApplicationLoginItem();
    // An update is about to replace the helper: it stops, the preferences stay as they are.
    void quitHelperAppsNotification();
    // The helper program: "larkway-helper" beside this program unless another is given (tests).
    void setHelperProgramPath(const QString &path);

    // The one preferences window, made on first use and kept for the run; none when it could not
    // be made (which is kept as well).
    PrefsWindowController *preferencesWindowController();
    void openPreferencesWindowAction(QObject *sender);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The helper's quick-entry announcements and the update checker's request to stop the helper.
    void observeHelperNotifications();
    // At quit, in this order: the helper's, the update checker's, then the clock's, the time zone's
    // and the wake observers.
    void removeObservers();
    // Quits when the last viewer window has closed and none came since.
    void quitAfterLastWindowClosed();
    // Privacy mode follows the library's setting.
    void readPrivacySetting();
    // True to quit although some edits could not be saved.
    bool runUnsavedEntriesAlert();

    // The first launch's question whether Larkway Helper should start at login: Yes switches it on,
    // No off. "EnableHelperApplicationLoginItem" then says whether it is.
    void askToEnableHelperApplicationLoginItemOnce();

    // A viewer window showing All Journals, shown; none when it could not be made.
    WindowController *openViewerWindowOnAllJournals();

    NoteManager *m_store;
    QList<WindowController *> m_windowControllers;
    QList<NoteWindowController *> m_noteWindowControllers;
    bool m_connectedToExistingDatabaseDuringPreRunLoopStage = false;
    bool m_observingHelperNotifications = false;
    bool m_privacyShieldModeEnabled = false;
    bool m_privacyShieldsShowing = false;
    // The launch's update check and helper question wait for the shields to be lifted.
    bool m_launchQuestionsWaiting = false;
    PrefsWindowController *m_preferencesWindowController = nullptr;
    bool m_preferencesWindowControllerMade = false;
    // The jobs, each in a class of its own.
    std::unique_ptr<LibraryUnlock> m_libraryUnlock;
    std::unique_ptr<PasswordChangeController> m_passwordChangeController;
    std::unique_ptr<PrivacyShields> m_privacyShields;
    std::unique_ptr<ApplicationMenus> m_applicationMenus;
    std::unique_ptr<PrintActions> m_printActions;
    std::unique_ptr<UpdateChecks> m_updateChecks;
    HelpActions *m_helpActions;
    DockClock *m_dockClock;
    std::unique_ptr<HelperLoginItem> m_helperLoginItem;
};
