// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

class QGeoCoordinate;

// The editor as its store observer sees it: told what changed in the store or what the geocoder
// found, it decides whether that concerns its entry and changes itself.
class NoteStoreObserverDelegate
{
public:
    virtual ~NoteStoreObserverDelegate() = default;
    // The entries were changed in the store, by the editor's own saves too.
    virtual void noteStoreObserverNotesUpdated(const QStringList &noteIdentifiers) = 0;
    virtual void noteStoreObserverNotesDeleted(const QStringList &noteIdentifiers) = 0;
    // A tag was renamed.
    virtual void noteStoreObserverTagUpdated() = 0;
    // A tag was deleted with its assignments.
    virtual void noteStoreObserverTagDeleted(const QString &tagIdentifier) = 0;
    // The geocoder found the place at the location.
    virtual void noteStoreObserverPlacemarkFound(const QGeoCoordinate &location) = 0;
};
