// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

class ListViewController;

// The list's commands that change entries in the store: moving to the Trash (asking first), and
// moving or copying to a journal, larger jobs behind a progress sheet. The store's notifications
// then update the rows. Main thread only.
class ListEntryCommands
{
public:
    explicit ListEntryCommands(ListViewController &list);

    void deleteAction();
    void runEntriesJob(const QStringList &noteIdentifiers, const QString &folderIdentifier, bool copy);

private:
    ListViewController &m_list;
};
