// SPDX-License-Identifier: MIT
#pragma once

#include "editor/FolderMenuBuilder.h"
#include "store/Folder.h"

#include <QList>
#include <QString>
#include <QtCore/qnamespace.h>

#include <functional>

class NoteManager;
class QAction;
class QComboBox;
class QMenu;
class QObject;

// Fills journal choosers from the journal tree: a flat pop-up indented by depth, and nested menus.
// Every level lists Unfiled, then the Regular journals by name (case-insensitive), then Trash; All
// and Smart journals are left out with everything below them. Each item carries the journal's
// identifier (a combo box item as its Qt::UserRole data, a menu item as its QAction data). The
// whole tree is read once per build; while no library is open the choosers come out empty.
class MenuBuilderManager : public FolderMenuBuilder
{
public:
    // A combo box item's indentation level (an int, 0 at the top level).
    static constexpr int IndentationLevelRole = Qt::UserRole + 1;
    static constexpr int IndentationWidth = 12;

    using FolderAction = std::function<void(const QString &folderIdentifier)>;
    struct NestedMenu
    {
        QMenu *menu = nullptr;
        // Each item runs action with its journal's identifier, in target's context; an item has no
        // action unless both are given.
        QObject *target = nullptr;
        FolderAction action;
    };

    explicit MenuBuilderManager(NoteManager &store);

    // Replaces the pop-up's items by the whole tree as one list, parents before their children, and
    // lets its open list show the indentation.
    void buildIndentedFolderMenu(QComboBox &popUp) const override;
    // Replaces the menu's items by the top-level journals; a journal with subjournals gets a submenu
    // whose first item is the journal itself, above a separator and its children, so that it can be
    // chosen too. A submenu is filled when it first opens (aboutToShow).
    void buildNestedFolderMenu(QMenu &menu, QObject *target = nullptr, FolderAction action = {}) const;
    // Builds several nested menus from one read of the tree. A menu that this builder filled before
    // and that still shows the same tree for the same target is left as it is: its items keep the
    // action they were made with.
    void buildNestedFolderMenus(const QList<NestedMenu> &menus) const;
    // Removes every item of the menu; the submenus it made are emptied and kept for the next build.
    static void removeAllItems(QMenu &menu);

private:
    NoteManager &m_store;
};
