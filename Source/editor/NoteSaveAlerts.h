// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

// The alerts of an editor whose edits the library did not take. The edits stay in the editor unless
// the user lets them go.
class NoteSaveAlerts
{
public:
    // A save was refused (an autosave, one on leaving the window, the Save command): a sheet on the
    // window, which asks nothing.
    static void showSaveRefused(QWidget *window);
    // Another window stored other text of the entry while this one held edits of it: they were
    // added as a new entry (a sheet on the window, which asks nothing).
    static void showKeptAsNewEntry(QWidget *window);
    // The window is about to close with edits the library refused: true to close anyway.
    static bool askToCloseAnyway();
    // After a save the library refused: true to keep editing, false to discard the edits. Only the
    // discard button lets them go.
    static bool askToKeepUnsavedEdits();
};
