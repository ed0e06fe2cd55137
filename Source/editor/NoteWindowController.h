// SPDX-License-Identifier: MIT
#pragma once

#include "editor/NoteViewController.h"
#include "shared/widgets/WindowControllerBase.h"

#include <QPointer>

#include <memory>
#include <optional>

class EditorHost;
class QAction;
class QPrinter;
class WindowCover;

// A window of its own for one entry: its content is an entry editor. The window shows the edited
// mark while the editor holds unsaved edits, saves when it closes, loses the focus or is minimised,
// closes itself when its entry is deleted, and refuses to close while the privacy shields show.
// The application delegate makes it ("Note" storyboard), shows it and drives it.
class NoteWindowController : public WindowControllerBase, public NoteViewControllerDelegate
{
    Q_OBJECT
public:
    // Takes the editor as its content; made only by the "Note" storyboard. The host answers for the
    // privacy shields, printing and the application's menu items; without one there are none.
    explicit NoteWindowController(NoteViewController *editor, EditorHost *host = nullptr, QWidget *parent = nullptr);
    ~NoteWindowController() override;

    NoteViewController *noteViewController() const { return m_noteViewController; }

    // Run once after the window is made: observes the editor, loads the stored entry given or else
    // begins a new entry in it as a viewer does (the current place and today's weather), sizes and
    // places the window, focuses the body text.
    void windowDidLoad(const std::optional<QString> &noteIdentifier = std::nullopt);
    // Shows the window in front.
    void showWindow();

    void specifyRepresentedNoteIdentifier(const QString &identifier);
    std::optional<QString> representedNoteIdentifier() const;
    void moveNoteToFolderWithIdentifier(const QString &folderIdentifier);
    void copyNoteToFolderWithIdentifier(const QString &folderIdentifier);
    // The program's save of every window (on quit, when it is hidden or left, before printing): a
    // refusal is left to the caller's question, or to the window's own save as it loses the focus.
    // The window's Save command, losing the focus and being minimised tell a refusal at once.
    void saveNoteAction();
    // Prints the stored entry within the printer's margins; false when there is none yet.
    bool printNote(QPrinter &printer);

    // The privacy shield takes the editor out of the window until it is hidden again, when the keyboard
    // focus goes back where it was (to the text when the window was covered before it had one).
    void showPrivacyShield();
    void hidePrivacyShield();
    QWidget *privacyShieldView() const;

    // Save is enabled while the window shows the edited mark; the editor's and the application's
    // items follow their own rules.
    bool validateMenuItem(QAction *item);
    bool performMenuItem(QAction *item);

    // The editor's reports: a deleted entry closes the window, which the editor owns.
    void noteViewControllerDidDeleteNote(NoteViewController *editor) override;
    bool noteViewControllerOwnsWindow(NoteViewController *editor) override;

private:
    // Window delegate.
    bool windowShouldClose() override;
    void windowWillClose() override;
    void windowDidBecomeKey() override;
    void windowDidResignKey() override;
    void windowWillMiniaturize() override;

    void placeWindow();
    void buildMenus();
    void saveEditor();

    bool privacyShieldsShowing() const;

    NoteViewController *m_noteViewController;
    EditorHost *m_host;
    std::unique_ptr<WindowCover> m_shieldCover;
    QPointer<QWidget> m_coveredFocus;
};
