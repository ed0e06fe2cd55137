// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

#include <optional>

class ListViewController;
class NoteManager;
class NoteViewController;
class NoteWindowController;
class SourceViewController;
class ViewerHost;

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

    // Null for an unknown name or identifier. The windows, panes and sheets made show the host's
    // library and answer to it; without a host they show NoteManager::shared().
    static QObject *instantiateController(
        const QString &storyboard, const QString &identifier, ViewerHost *host = nullptr);
    // "Note" / "NoteWindowController" showing the stored entry given, or else a new entry.
    static NoteWindowController *instantiateNoteWindowController(
        ViewerHost *host, const std::optional<QString> &noteIdentifier);

    // The panes of a viewer window, over the host's library. Each view controller's object name is
    // its identifier ("SourceViewController", "ListViewController", "NoteViewController"), which the
    // split view controllers look for. The editor starts new entries in the journal the host picks.
    static SourceViewController *makeSourceViewController(ViewerHost *host = nullptr);
    static ListViewController *makeListViewController(ViewerHost *host = nullptr);
    static NoteViewController *makeNoteViewController(ViewerHost *host = nullptr);

private:
    static NoteManager &store(ViewerHost *host);
};
