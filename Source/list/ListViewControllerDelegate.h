// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <memory>

class ListViewController;
class StoreJob;

// The host of the entry list, the viewer window. The list tells it of selection changes and asks it
// for what lies outside the list.
class ListViewControllerDelegate
{
public:
    virtual ~ListViewControllerDelegate();
    virtual void listViewControllerNewNote(ListViewController *controller) = 0;
    // A new entry in a window of its own (the preference "CreateNotesInViewerWindow" is off).
    virtual void listViewControllerNewNoteInOwnWindow(ListViewController *controller) = 0;
    // A long store job of the list (moving or copying entries), run with the window's progress sheet;
    // none runs the job plainly.
    virtual std::unique_ptr<StoreJob> listViewControllerStoreJob(
        ListViewController *controller, const QString &activityReason)
        = 0;
    // One entry is now selected alone (another than the one reported last).
    virtual void listViewControllerDidSelectedNoteWithIdentifier(ListViewController *controller, const QString &identifier)
        = 0;
    virtual void listViewControllerDidSelectMultipleNotes(ListViewController *controller) = 0;
    virtual void listViewControllerDidDeselectAll(ListViewController *controller) = 0;
    virtual void listViewControllerOpenWindowForNoteWithIdentifier(
        ListViewController *controller, const QString &identifier)
        = 0;
    virtual bool listViewControllerIsFolderListVisible() = 0;
    virtual void listViewControllerChangeFolderListVisibility(ListViewController *controller, bool visible) = 0;
    // The tag filter changed: the host reloads the list (reloadDataSource(false)) and selects again.
    virtual void listViewControllerTagFilterChanged(ListViewController *controller) = 0;
};
