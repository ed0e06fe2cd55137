// SPDX-License-Identifier: MIT
#pragma once

class NoteStoreObserverDelegate;
class QObject;
struct Notification;

// Follows the store's and the geocoder's notifications for an editor: updated and deleted entries,
// renamed and deleted tags and found places, each passed on to the editor once its values have
// been checked (a notification without them is ignored). The notifications are observed in the
// owner's name, so that they end with it.
class NoteStoreObserver
{
public:
    NoteStoreObserver(QObject &owner, NoteStoreObserverDelegate &delegate);

    void observe();

private:
    void notesUpdated(const Notification &notification);
    void notesDeleted(const Notification &notification);
    void tagDeleted(const Notification &notification);
    void placemarkFound(const Notification &notification);

    QObject &m_owner;
    NoteStoreObserverDelegate &m_delegate;
};
