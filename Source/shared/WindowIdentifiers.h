// SPDX-License-Identifier: MIT
#pragma once

#include <QSizeF>
#include <QString>

// Window identifiers name the kind of a restorable window by prefix and which one by the rest. No prefix
// begins another, so one prefix test decides the kind.
struct UIIdentifierPrefixes
{
    static inline const QString ViewerWindow = QStringLiteral("ViewerWindow:");
    static inline const QString NoteWindow = QStringLiteral("NoteWindow:");
    static inline const QString NewNoteWindow = QStringLiteral("NewNoteWindow:");
    static inline const QString PreferencesWindow = QStringLiteral("PreferencesWindow:");
};

// "ViewerWindow:" and "NewNoteWindow:" + a new upper-case UUID text: unique to their window.
QString newViewerWindowIdentifier();
QString newNoteWindowIdentifier();
// "NoteWindow:" + the entry identifier, unchanged: the same each time the entry gets a window of its own.
QString noteWindowIdentifier(const QString &noteIdentifier);
QString preferencesWindowIdentifier();
// The entry identifier of an entry window's identifier (every "NoteWindow:" taken out); empty for any other.
QString noteIdentifierFromWindowIdentifier(const QString &windowIdentifier);

// Default content sizes of new windows from the main screen's available area (less panels and docks), read
// at each call: 75 % and at least 800 x 500 for a viewer window, 30 % and at least 500 x 300 for an entry
// window. Without a screen the minimums.
QSizeF defaultViewerWindowSize();
QSizeF defaultNoteWindowSize();
QSizeF defaultViewerWindowSize(const QSizeF &visibleFrame);
QSizeF defaultNoteWindowSize(const QSizeF &visibleFrame);
