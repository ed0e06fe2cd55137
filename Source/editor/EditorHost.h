// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

#include <memory>

class FolderMenuBuilder;
class NoteManager;
class QAction;
class QMainWindow;
class QMenu;
class QPrinter;
class QWidget;
class StoreJob;
class WindowCover;

// What an editor and its entry window ask of the program around them: the privacy state, long
// store jobs with their sheets, journal choosers, printing, the privacy shield's cover and the
// application's own menu items. Handed in when the editor is made.
class EditorHost
{
public:
    virtual ~EditorHost() = default;

    // The privacy shields cover the windows now.
    virtual bool privacyShieldsShowing() const = 0;
    // A long store job run for the pane (its sheet stands on the pane's window).
    virtual std::unique_ptr<StoreJob> makeStoreJob(QWidget *pane, const QString &activityReason) = 0;
    // Journal choosers reading this store.
    virtual std::unique_ptr<FolderMenuBuilder> makeFolderMenuBuilder(NoteManager &store) = 0;
    // Prints the stored entries, under a progress sheet on the pane's window; false when nothing was printed.
    virtual bool printNotes(const QStringList &noteIdentifiers, QPrinter &printer, QWidget *pane) = 0;
    // The privacy shield's cover of the window.
    virtual std::unique_ptr<WindowCover> makeWindowCover(QMainWindow *window) = 0;

    // Application-level menu items (marked with the "application" property): whether one is
    // enabled, and running its command.
    virtual bool validateMenuItem(QAction *item) const = 0;
    virtual bool performMenuItem(QAction *item) = 0;
    // A window's Move To and Copy To menus, about to open; and the placeholder they hold before.
    virtual void menuNeedsUpdate(QMenu *moveToMenu, QMenu *copyToMenu) = 0;
    virtual void addNoSelectedEntryItem(QMenu *menu) = 0;
};
