// SPDX-License-Identifier: MIT
#pragma once

#include "list/InterfaceNote.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QAbstractItemView;
class QAction;
class QMimeData;
class ListViewController;

// The list's commands on entries: a new entry and an entry in a window of its own (made by the
// list's delegate); moving to the Trash (asking first), and moving or copying to a journal, larger
// jobs behind a progress sheet, after which the store's notifications update the rows; the drag's
// pasteboard; and whether a command item is enabled. Main thread only.
class ListEntryCommands
{
public:
    explicit ListEntryCommands(ListViewController &list);

    void newNoteAction();
    void openNoteInOwnWindowAction(const QList<InterfaceNotePointer> &rows);
    void deleteAction();
    void runEntriesJob(const QStringList &noteIdentifiers, const QString &folderIdentifier, bool copy);

    bool tableViewWriteRowsWithIndexesToPasteboard(
        const QAbstractItemView *table, const QList<int> &rows, QMimeData *pasteboard) const;
    bool validateMenuItem(QAction *item) const;

private:
    // The entry that takes the place of a selection that the move of these entries takes out of the
    // list: the first one after the selection, else the last one before it; none when the move leaves
    // some of the selection behind or nothing else is listed.
    std::optional<QString> entryFollowingMovedSelection(const QStringList &movedIdentifiers) const;

    ListViewController &m_list;
};
