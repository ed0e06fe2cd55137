// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

class ListRowLoader;
class ListSearchFilter;
class ListViewController;
struct Notification;

// Follows the store's notifications for the list: added, changed and deleted entries gain, refresh
// or lose their rows, within the list's tag filter. Main thread only.
class ListChangeFeed
{
public:
    // filter: the tag test of entries; rows: the list's entry rows, and where a read failure is told.
    ListChangeFeed(ListViewController &list, const ListSearchFilter &filter, ListRowLoader &rows);

    void notesAddedObserver(const Notification &notification);
    void notesUpdatedObserver(const Notification &notification);
    void notesDeletedObserver(const Notification &notification);

private:
    // Takes out of identifiers those whose search text is too long to read here and answers them;
    // the rows of the others are read here, which a row being read elsewhere gives way to.
    QStringList takeLongTexts(QStringList &identifiers);
    void redrawRowsForIdentifiers(const QStringList &identifiers);

    ListViewController &m_list;
    const ListSearchFilter &m_filter;
    ListRowLoader &m_rows;
};
