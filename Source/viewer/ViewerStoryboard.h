// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

class ListViewController;
class NoteViewController;
class SourceViewController;

// The viewer's controllers, made fresh by storyboard name and controller identifier, as the
// interface files would make them. The caller owns what it gets.
//
// "Viewer" / "WindowController": a viewer window whose content is a SplitViewController holding
// the journal sidebar and a NoteSplitViewController, which holds the entry list and a filler; both
// splits have run viewDidLoad and the window controller has run windowDidLoad, so the editor or a
// placard stands beside the list. "PlacardViewController" / "PlacardViewController": a placard.
// "Viewer" / "ProgressViewController": the progress sheet of a long store job.
// "Viewer" / "NewFolderViewController": the New Journal sheet.
// "Note" / "NoteViewController": the entry editor.
class ViewerStoryboard
{
public:
    static inline const QString Viewer = QStringLiteral("Viewer");
    static inline const QString Note = QStringLiteral("Note");
    static inline const QString Placard = QStringLiteral("PlacardViewController");

    // Null for an unknown name or identifier.
    static QObject *instantiateController(const QString &storyboard, const QString &identifier);

    // The panes of a viewer window, over the program's library (AppDelegate::programStore). Each
    // view controller's object name is its identifier ("SourceViewController",
    // "ListViewController", "NoteViewController"), which the split view controllers look for. The
    // editor starts new entries in the journal the application delegate picks.
    static SourceViewController *makeSourceViewController();
    static ListViewController *makeListViewController();
    static NoteViewController *makeNoteViewController();
};
