// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

class QWidget;

// The alerts of an editor whose edits the library did not take. The edits stay in the editor unless
// the user lets them go.
class NoteSaveAlerts
{
public:
    // A save was refused (an autosave, one on leaving the window, the Save command): a sheet on the
    // window, which asks nothing.
    static void showSaveRefused(QWidget *window);
    // Why an editor's edits were added as a new entry rather than stored in the entry they were made in.
    enum class KeptApart
    {
        ChangedElsewhere, // another window stored changes that the edits would have written over
        TrashedElsewhere, // another window moved the entry to the Trash
        DeletedElsewhere,
        Unreadable, // what another window stored could not be read: problem says why
    };
    // The edits were added as a new entry for that reason, in the journal named (none: a name that
    // cannot be read): a sheet on the window, which asks nothing.
    static void showKeptAsNewEntry(
        QWidget *window, KeptApart reason, const std::optional<QString> &journalName, const QString &problem);
    // The window is about to close with edits the library refused: true to close anyway.
    static bool askToCloseAnyway();
    // After a save the library refused: true to keep editing, false to discard the edits. Only the
    // discard button lets them go.
    static bool askToKeepUnsavedEdits();
};
