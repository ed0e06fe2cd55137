// SPDX-License-Identifier: MIT
#pragma once

#include "list/InterfaceNote.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class ListRowLoader;
class ListTableView;
class ListViewController;

// The list's selection: kept alike in its ArrayController and its table, and reported to the list's
// delegate as it goes between no entry, one entry and several. Main thread only.
class ListSelection : public QObject
{
public:
    // rows: entries to be selected that have no row yet (their outline is still read) get one from it.
    ListSelection(ListViewController &list, ListTableView &table, ListRowLoader &rows);

    // The selected entries, in list order.
    QStringList selectedNoteIdentifiers() const;
    QList<InterfaceNotePointer> selectedRows() const;
    qint64 numberOfSelectedNotes() const;
    // Selects the listed entries of these identifiers (only them), scrolled into sight on request;
    // nothing changes when none of them is listed.
    void selectNotesWithIdentifiersScrollSelectionToVisible(const QStringList &identifiers, bool scroll);

private:
    void syncViewSelectionFromController();
    void syncControllerSelectionFromView();
    // Tells the delegate what the selection became.
    void selectionObserver();

    ListViewController &m_list;
    ListTableView &m_table;
    ListRowLoader &m_rows;
    qint64 m_lastSelectedCount = 0;
    QString m_lastSelectedIdentifier;
    bool m_syncingSelection = false;
};
