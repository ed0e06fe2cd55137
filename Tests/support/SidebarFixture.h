// SPDX-License-Identifier: MIT
#pragma once

#include "store/Folder.h"
#include "store/SaveRequest.h"
#include "support/ReadFailingNoteManager.h"
#include "viewer/SourceViewController.h"

#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

class SaveRequest;
class SourceViewControllerDelegate;

namespace TestSupport {

// What the sidebar's tests stand on: a new library in a data directory of its own, opened by a store
// whose reads can be made to fail, and a sidebar over it. A test class derives from it beside QObject.
class SidebarFixture
{
protected:
    // Points XDG_DATA_HOME at a new directory and makes the library there through store (the kind the
    // test needs); the sidebars made later report to host. False when either could not be made.
    bool openStore(std::unique_ptr<ReadFailingNoteManager> store, SourceViewControllerDelegate &host);
    // The sidebar, the store and the directory go, in that order.
    void closeStore();

    QString addFolder(const QString &name, const std::optional<QString> &parent = std::nullopt,
        FolderType type = FolderType::Regular);
    bool execute(const std::function<void(SaveRequest &)> &build);
    // An entry in the journal, assigned to that moment; its identifier, or empty when the save failed.
    QString addNote(const QString &folder, const QDateTime &assigned, bool favorite);
    // A sidebar over the store, shown at a window's size, in place of the one made before.
    SourceViewController *makeSidebar();

    std::unique_ptr<QTemporaryDir> m_dataHome;
    std::unique_ptr<ReadFailingNoteManager> m_store;
    std::unique_ptr<SourceViewController> m_sidebar;

private:
    SourceViewControllerDelegate *m_sidebarHost = nullptr;
};

} // namespace TestSupport
