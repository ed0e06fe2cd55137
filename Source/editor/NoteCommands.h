// SPDX-License-Identifier: MIT
#pragma once

#include "editor/EntryJobAlerts.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class Alert;
class EditorHost;
class NoteManager;
class NoteViewController;
class Popover;
class QAction;
class QMenu;
class TagViewController;

// The editor's entry commands and the popovers they open: moving and copying to a journal, moving
// to the Trash after the question that fits, the information popover below the date line, the
// location picker below the information line and the tag popover below the tags line. They work
// through the editor's public face, so that every edit they make goes through its edit rule. Main
// thread only.
class NoteCommands
{
public:
    // The store and the host (none: no shields, no journal menus) are the editor's.
    NoteCommands(NoteViewController &editor, NoteManager &store, EditorHost *host);

    void moveToFolderWithIdentifier(const QString &folderIdentifier);
    void copyToFolderWithIdentifier(const QString &folderIdentifier);
    void deleteAction();
    void noteInfoAction();
    void locationAction();
    bool validateMenuItem(const QAction *item) const;
    TagViewController *showTags();

    // Adds the Entry menu's "Tags…" and "Location…" items ("showTagsAction", "locationAction"), which
    // open the tag popover and the location picker of the editor that editor() returns (none: they do
    // nothing). The items carry the property "editorCommand" for the menu's validation.
    static QList<QAction *> addEntryLineItems(QMenu *menu, std::function<NoteViewController *()> editor);
    // Adds the Entry menu's "Move To" and "Copy To" submenus ("moveToMenu", "copyToMenu"): opening
    // either one has the host fill both from the journal tree. Without a host they stay empty.
    static void addMoveToAndCopyToMenus(QMenu *menu, EditorHost *host);
    // Those items are enabled while the editor shows, its text can be read and the privacy shields are down.
    bool validateEntryLineItem(const QAction *item) const;
    bool performEntryLineItem(const QAction *item);

    Popover *popover() const { return m_popover; }
    Popover *tagPopover() const { return m_tagPopover; }
    void closePopover();
    // Both popovers, so that nothing picked in them lands on the next entry.
    void closePopovers();

private:
    // Trashes the entry shown; with discard, stored edits are dropped first. A never-stored entry is
    // cleared instead. The host is told either way, unless the store refused the move.
    void deleteRepresentedNote(bool discard);
    // Moves the stored entry to the Trash at once; false, with the entry left where it was, when the
    // store refused. An entry whose text cannot be read moves without being saved.
    bool moveRepresentedNoteToTrash(const QString &trashIdentifier);
    void showMoveToTrashFailedAlert(const QString &trashIdentifier);
    void showCopyFailedAlert(const QString &folderIdentifier);
    // The alert of a move or copy the library refused.
    void showJobFailedAlert(EntryJobAlerts::Job job, const QString &folderIdentifier);
    // As a sheet on the editor's window, or on its own without one.
    void showAlert(Alert &alert);

    NoteViewController &m_editor;
    NoteManager &m_store;
    EditorHost *m_host;
    QPointer<Popover> m_popover;
    QPointer<Popover> m_tagPopover;
};
