// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

class SourceViewController;

// What the journal sidebar tells its host, the viewer window. Every call passes the sidebar first.
class SourceViewControllerDelegate
{
public:
    virtual ~SourceViewControllerDelegate() = default;
    // A journal was selected; the list holds its identifier alone.
    virtual void sourceViewControllerDidSelectFoldersWithIdentifiers(
        SourceViewController *sidebar, const QStringList &folderIdentifiers)
        = 0;
    virtual void sourceViewControllerDidDeselectAll(SourceViewController *sidebar) = 0;
    // Around a long store job of the sidebar (deleting journals).
    virtual void sourceViewControllerWillStartBulkDatabaseJob(SourceViewController *sidebar) = 0;
    virtual void sourceViewControllerDidEndBulkDatabaseJob(SourceViewController *sidebar) = 0;
    // A journal of this sidebar was expanded or collapsed.
    virtual void sourceViewControllerExpandedItemStateInOutlineViewChanged(SourceViewController *sidebar) = 0;
    // Entries were dropped on a journal.
    virtual void sourceViewControllerMoveNotesWithIdentifiersToFolderWithIdentifier(
        SourceViewController *sidebar, const QStringList &noteIdentifiers, const QString &folderIdentifier)
        = 0;
    // A marked day of the month calendar was pressed; date is the first moment of that day.
    virtual void sourceViewControllerSelectNoteWithDateAssigned(SourceViewController *sidebar, const QDateTime &date)
        = 0;
};
