// SPDX-License-Identifier: MIT
#include "shell/ApplicationMenus.h"

#include "editor/NoteWindowController.h"
#include "platform/Application.h"
#include "shell/AppDelegate.h"
#include "shell/ShellDialogs.h"
#include "viewer/MenuBuilderManager.h"
#include "viewer/WindowController.h"

#include <QAction>
#include <QMenu>

// Decides which application-level menu items are enabled and runs them by forwarding to the
// AppDelegate, matching each QAction by its objectName. performMenuItem checks validateMenuItem
// again before it dispatches, so a command that is disabled at that moment does nothing. The Move
// to and Copy to menus are rebuilt from the delegate's store each time they open, or reduced to a
// disabled placeholder. Their move and copy actions check the front window again before acting.
// Every selection-based check goes through frontWindowOffersSelectedEntries, which looks at the
// shields, the front entry window and the front viewer's selection, in that order.
ApplicationMenus::ApplicationMenus(AppDelegate &delegate)
    : m_delegate(delegate)
{ }

bool ApplicationMenus::frontWindowOffersSelectedEntries() const
{
    // A showing shield turns off every selection-based command, even when a window beneath it has
    // entries selected.
    if (m_delegate.privacyShieldsShowing())
        return false;
    // An entry window offers its own entry.
    if (m_delegate.frontNoteWindowController())
        return true;
    // Otherwise only a front viewer window with at least one selected entry counts; with no front
    // viewer window the answer is false.
    const WindowController *front = m_delegate.frontWindowController();
    return front && front->numberOfSelectedNotes() > 0;
}

bool ApplicationMenus::validateMenuItem(QAction *item) const
{
    // Items are told apart only by their object name, so an action whose object name is not listed
    // below falls through to false and performMenuItem ignores it.
    const QString action = item->objectName();
    if (action == QLatin1String("newNoteAction") || action == QLatin1String("newViewerWindowAction")
        || action == QLatin1String("changeEncryptionPassword"))
        return !m_delegate.privacyShieldsShowing();
    if (action == QLatin1String("moveToFolderAction") || action == QLatin1String("copyToFolderAction")
        || action == QLatin1String("printInfoAction") || action == QLatin1String("printAction"))
        return frontWindowOffersSelectedEntries();
    // This item is always enabled; validating it also relabels it, so its title follows the
    // current privacy mode each time the menu is checked.
    if (action == QLatin1String("changePrivacyShieldMode")) {
        item->setText(m_delegate.privacyShieldModeEnabled()
                ? ShellDialogs::applicationText("menu-bar.disable-privacy-shield-mode.title", "Deactivate Privacy…")
                : ShellDialogs::applicationText("menu-bar.enable-privacy-shield-mode.title", "Activate Privacy…"));
        return true;
    }
    // Any other object name is disabled.
    return action == QLatin1String("openPreferencesWindowAction") || action == QLatin1String("checkForUpdatesAction")
        || action == QLatin1String("showHelp") || action == QLatin1String("orderFrontStandardAboutPanel")
        || action == QLatin1String("terminate");
}

bool ApplicationMenus::performMenuItem(QAction *item)
{
    // A command that is disabled by a shield or by an empty selection returns false here without
    // running.
    if (!validateMenuItem(item))
        return false;
    const QString action = item->objectName();
    if (action == QLatin1String("newViewerWindowAction"))
        m_delegate.newViewerWindowAction(item);
    else if (action == QLatin1String("printAction"))
        m_delegate.printAction(item);
    else if (action == QLatin1String("printInfoAction"))
        m_delegate.printInfoAction(item);
    else if (action == QLatin1String("showHelp"))
        m_delegate.showHelp(item);
    else if (action == QLatin1String("orderFrontStandardAboutPanel"))
        m_delegate.orderFrontStandardAboutPanel(item);
    else if (action == QLatin1String("changeEncryptionPassword"))
        m_delegate.changeEncryptionPassword(item);
    else if (action == QLatin1String("changePrivacyShieldMode"))
        m_delegate.changePrivacyShieldMode(item);
    else if (action == QLatin1String("newNoteAction"))
        m_delegate.newNoteAction(item);
    else if (action == QLatin1String("checkForUpdatesAction"))
        m_delegate.checkForUpdatesAction(item);
    else if (action == QLatin1String("openPreferencesWindowAction"))
        m_delegate.openPreferencesWindowAction(item);
    else if (action == QLatin1String("terminate")) {
        // Without a shared Application nothing quits, but the item still counts as performed.
        if (Application *application = Application::shared())
            application->terminate();
    } else
        return false;
    return true;
}

void ApplicationMenus::menuNeedsUpdate(QMenu *moveToMenu, QMenu *copyToMenu)
{
    // With either menu null, neither menu is changed.
    if (!moveToMenu || !copyToMenu)
        return;
    if (frontWindowOffersSelectedEntries()) {
        // The builder fills both menus with the journals; picking one calls back into this
        // object's move or copy action with that journal's identifier.
        MenuBuilderManager(m_delegate.store())
            .buildNestedFolderMenus({
                { moveToMenu, &m_delegate, [this](const QString &folder) { moveToFolderAction(folder); } },
                { copyToMenu, &m_delegate, [this](const QString &folder) { copyToFolderAction(folder); } },
            });
        return;
    }
    // The old items go first, so the placeholder ends up as each menu's only item.
    for (QMenu *menu : { moveToMenu, copyToMenu }) {
        MenuBuilderManager::removeAllItems(*menu);
        addNoSelectedEntryItem(menu);
    }
}

void ApplicationMenus::addNoSelectedEntryItem(QMenu *menu)
{
    menu->addAction(ShellDialogs::applicationText(
                        "menu-bar.move-to-or-copy-to-empty-submenu-item.title", "(no selected entry)"))
        ->setEnabled(false);
}

void ApplicationMenus::moveToFolderAction(const QString &folderIdentifier)
{
    // Checked again: the menu was built when it opened.
    if (!frontWindowOffersSelectedEntries())
        return;
    // An entry window in front wins. Otherwise the check above passed through the viewer branch,
    // so frontWindowController is not null here.
    if (NoteWindowController *note = m_delegate.frontNoteWindowController())
        note->moveNoteToFolderWithIdentifier(folderIdentifier);
    else
        m_delegate.frontWindowController()->moveSelectedNotesToFolderWithIdentifier(folderIdentifier);
}

void ApplicationMenus::copyToFolderAction(const QString &folderIdentifier)
{
    if (!frontWindowOffersSelectedEntries())
        return;
    // Same order as for moving: the front entry window copies its own entry, else the front viewer
    // copies its selection.
    if (NoteWindowController *note = m_delegate.frontNoteWindowController())
        note->copyNoteToFolderWithIdentifier(folderIdentifier);
    else
        m_delegate.frontWindowController()->copySelectedNotesToFolderWithIdentifier(folderIdentifier);
}
