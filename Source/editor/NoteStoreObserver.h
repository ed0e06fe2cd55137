// SPDX-License-Identifier: MIT
#pragma once

class NoteViewController;
struct Notification;

// The editor follows the store and the geocoder: an update of the shown entry reloads it when the
// editor holds no unsaved edits (with edits, only a move made elsewhere is taken over); a deletion
// tells the host, or turns unsaved edits into a new entry; renamed and deleted tags and a found
// place redraw their lines. The notifications are observed in the editor's name, so that they end
// with it.
class NoteStoreObserver
{
public:
    explicit NoteStoreObserver(NoteViewController &editor);

    void observe();

private:
    // The represented entry is named by the notification.
    bool namesRepresentedNote(const Notification &notification) const;
    void notesUpdated(const Notification &notification);
    void notesDeleted(const Notification &notification);
    void tagDeleted(const Notification &notification);
    void placemarkFound(const Notification &notification);

    NoteViewController &m_editor;
};
