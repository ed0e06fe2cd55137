// SPDX-License-Identifier: MIT
#pragma once

class AppDelegate;
class QAction;
class QMenu;
class QString;

// The application-level menu items of every window: whether each is enabled, running its command, and
// the Move to and Copy to menus of the front window's selected entries.
class ApplicationMenus
{
public:
    explicit ApplicationMenus(AppDelegate &delegate);

    bool validateMenuItem(QAction *item) const;
    bool performMenuItem(QAction *item);

    // Both menus list the journals when the front window has selected entries and no shield shows,
    // else a disabled placeholder.
    void menuNeedsUpdate(QMenu *moveToMenu, QMenu *copyToMenu);
    // That placeholder, also what the menus hold before they first open (an empty menu does not open).
    void addNoSelectedEntryItem(QMenu *menu);
    // Moves or copies the front window's selected entries into the journal.
    void moveToFolderAction(const QString &folderIdentifier);
    void copyToFolderAction(const QString &folderIdentifier);

private:
    // The front window is a viewer window with selected entries, and no shield shows.
    bool frontWindowOffersSelectedEntries() const;

    AppDelegate &m_delegate;
};
