// SPDX-License-Identifier: MIT
#pragma once

#include "viewer/SourceViewControllerDelegate.h"

namespace TestSupport {

// A sidebar host that takes every report and does nothing; tests override what they watch.
class QuietSidebarHost : public SourceViewControllerDelegate
{
public:
    void sourceViewControllerDidSelectFoldersWithIdentifiers(SourceViewController *, const QStringList &) override { }
    void sourceViewControllerDidDeselectAll(SourceViewController *) override { }
    void sourceViewControllerWillStartBulkDatabaseJob(SourceViewController *) override { }
    void sourceViewControllerDidEndBulkDatabaseJob(SourceViewController *) override { }
    void sourceViewControllerExpandedItemStateInOutlineViewChanged(SourceViewController *) override { }
    void sourceViewControllerMoveNotesWithIdentifiersToFolderWithIdentifier(
        SourceViewController *, const QStringList &, const QString &) override
    {
    }
    void sourceViewControllerSelectNoteWithDateAssigned(SourceViewController *, const QDateTime &) override { }
};

} // namespace TestSupport
