// SPDX-License-Identifier: MIT
#pragma once

#include "library/ErrorInfo.h"
#include "platform/ApplicationDelegate.h"
#include "platform/widgets/WindowRestoration.h"

#include <QList>
#include <QObject>

#include <optional>

class NoteManager;
class QAction;
class WindowController;

// The main program's application delegate: registers the preferences' defaults, unlocks or creates
// the journal library at launch, imports the helper's quick entries from then until quit, and saves
// the open editors when the program is hidden, left or quit.
class AppDelegate : public QObject, public ApplicationDelegate
{
    Q_OBJECT
public:
    // The program's name on the session bus, held by the running instance.
    static inline const QString busName = QStringLiteral("com.vestrel.Larkway");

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

    // Privacy mode is on: the library's setting said so at unlock.
    bool privacyShieldModeEnabled() const { return m_privacyShieldModeEnabled; }
    void setPrivacyShieldModeEnabled(bool enabled) { m_privacyShieldModeEnabled = enabled; }
    // The privacy shields cover the windows now.
    bool privacyShieldsShowing() const { return m_privacyShieldsShowing; }
    void setPrivacyShieldsShowing(bool showing) { m_privacyShieldsShowing = showing; }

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
    void newViewerWindowAction(QObject *sender);
    // The journal of a new entry: the front viewer's selected journal when it is a Regular journal
    // or Unfiled, else Unfiled.
    std::optional<QString> figureDefaultFolderIdentifierForNewNote() const;
    // Makes a window of the last run again, or fails with "LarkwayDomain" code 100; the completion
    // is called before this returns.
    static void restoreWindowWithIdentifier(
        const QString &identifier, const KeyedArchive &state, const WindowRestoration::Completion &completion);

    // Application-level menu items: whether one is enabled, and running its command.
    bool validateMenuItem(QAction *item) const;
    bool performMenuItem(QAction *item);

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

private:
    NoteManager &store() const;
    // Tells the application to terminate and answers false.
    bool quit();
    // Privacy mode follows the library's setting.
    void readPrivacySetting();
    // Runs the "Encryption" window with this identifier application-modally and reads the password
    // typed into it; none when it was cancelled or could not be made.
    template <typename Controller> std::optional<QString> runPasswordWindow(const QString &identifier);

    void showWrongPasswordAlert();
    void showMissingKeyFileAlert();
    void showCreationFailedAlert();
    // True to quit although some edits could not be saved.
    bool runUnsavedEntriesAlert();

    // A viewer window showing All Journals, shown; none when it could not be made.
    WindowController *openViewerWindowOnAllJournals();

    NoteManager *m_store;
    QList<WindowController *> m_windowControllers;
    bool m_connectedToExistingDatabaseDuringPreRunLoopStage = false;
    bool m_privacyShieldModeEnabled = false;
    bool m_privacyShieldsShowing = false;
};
