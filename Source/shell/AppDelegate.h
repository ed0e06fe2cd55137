// SPDX-License-Identifier: MIT
#pragma once

#include "platform/ApplicationDelegate.h"

#include <QObject>

#include <optional>

class NoteManager;

// The main program's application delegate: registers the preferences' defaults, unlocks or creates
// the journal library at launch, imports the helper's quick entries from then until quit, and saves
// the open editors when the program is hidden, left or quit.
class AppDelegate : public QObject, public ApplicationDelegate
{
    Q_OBJECT
public:
    // The program's name on the session bus, held by the running instance.
    static inline const QString busName = QStringLiteral("com.vestrel.Larkway");

    // Runs setupDefaults and keeps the windows of a run for the next launch; once, before the first
    // delegate is made.
    static void initialize();
    // Registers the ten preferences' defaults, which are also what a factory reset restores.
    static void setupDefaults();

    // The store is NoteManager::shared() unless one is given (tests give their own).
    explicit AppDelegate(NoteManager *store = nullptr, QObject *parent = nullptr);
    ~AppDelegate() override;

    // The delegate of the shared Application, if it is an AppDelegate.
    static AppDelegate *shared();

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
    bool applicationShouldTerminate() override { return true; }
    void applicationWillTerminate() override;
    void applicationWillResignActive() override;
    void applicationWillHide() override;
    // Whether the library is open.
    bool applicationShouldOpenUntitledFile() override;

    // Opens the library, with the keychain's password or the one the user types until it fits, or
    // creates one after the first-run setup. An opened library takes in the helper's waiting quick
    // entries. False when the library stays closed; the application has then been told to terminate.
    bool connectToDatabase();
    // Saves the entry shown in every open editor that has unsaved edits.
    void saveAllNotes();
    // The helper announced a quick entry: imports what waits in the exchange store.
    void notesSavedInHelperApplicationObserver();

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

    NoteManager *m_store;
    bool m_connectedToExistingDatabaseDuringPreRunLoopStage = false;
    bool m_privacyShieldModeEnabled = false;
    bool m_privacyShieldsShowing = false;
};
