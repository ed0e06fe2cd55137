// SPDX-License-Identifier: MIT
#pragma once

#include "editor/EditorHost.h"

#include <QString>

#include <optional>

class NoteManager;
class QObject;

// What a viewer window and its panes ask of the program: the library they show, the journal of a
// new entry and the application's commands, besides what its editor asks. Handed in when the
// window is made.
class ViewerHost : public EditorHost
{
public:
    // The library the windows show.
    virtual NoteManager &store() const = 0;
    // The journal of a new entry.
    virtual std::optional<QString> figureDefaultFolderIdentifierForNewNote() const = 0;
    // A new entry, where the preference "CreateNotesInViewerWindow" puts it.
    virtual void newNoteAction(QObject *sender) = 0;
};
