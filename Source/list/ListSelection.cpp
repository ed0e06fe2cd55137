// SPDX-License-Identifier: MIT
#include "list/ListSelection.h"

#include "list/ListRowLoader.h"
#include "list/ListTableView.h"
#include "list/ListViewController.h"
#include "list/ListViewControllerDelegate.h"
#include "platform/ArrayController.h"

#include <QItemSelectionModel>
#include <QSet>

// Sets up the two-way copy between the ArrayController's selection and the table's selection
// model. While one side is being written from the other, m_syncingSelection is set, so the change
// notice coming back from the side just written is not copied back again.
ListSelection::ListSelection(ListViewController &list, ListTableView &table, ListRowLoader &rows)
    : m_list(list)
    , m_table(table)
    , m_rows(rows)
{
    ArrayController &controller = m_list.arrayController();
    // Every controller selection change reaches selectionObserver, including one written by
    // syncControllerSelectionFromView. Only the copy into the view is skipped then, since the view
    // already holds that selection.
    connect(&controller, &ArrayController::selectionChanged, this, [this] {
        if (!m_syncingSelection)
            syncViewSelectionFromController();
        selectionObserver();
    });
    // New arranged rows (another order or filter) can put the selected objects at other indexes,
    // so the view's selection is rebuilt from the controller's indexes.
    connect(&controller, &ArrayController::arrangedObjectsChanged, this, [this] { syncViewSelectionFromController(); });
    connect(m_table.selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_syncingSelection)
            syncControllerSelectionFromView();
    });
}

QStringList ListSelection::selectedNoteIdentifiers() const
{
    QStringList identifiers;
    for (const ArrayController::Object &object : m_list.arrayController().selectedObjects())
        identifiers.append(InterfaceNote::of(object)->identifier());
    return identifiers;
}

qint64 ListSelection::numberOfSelectedNotes() const
{
    return m_list.arrayController().selectionCount();
}

QList<InterfaceNotePointer> ListSelection::selectedRows() const
{
    QList<InterfaceNotePointer> rows;
    for (const ArrayController::Object &object : m_list.arrayController().selectedObjects())
        rows.append(InterfaceNote::pointerOf(object));
    return rows;
}

// Identifiers that are repeated or not listed add nothing. Rows are gathered in arranged order, so
// the scroll goes to the first selected row in list order, not the first identifier asked for.
void ListSelection::selectNotesWithIdentifiersScrollSelectionToVisible(const QStringList &identifiers, bool scroll)
{
    // Entries not read yet are read now.
    m_rows.addRowsOfUnreadEntries(identifiers);
    ArrayController &controller = m_list.arrayController();
    const QSet<QString> wanted(identifiers.cbegin(), identifiers.cend());
    QList<ArrayController::Object> rows;
    for (const ArrayController::Object &object : controller.arrangedObjects()) {
        if (wanted.contains(InterfaceNote::of(object)->identifier()))
            rows.append(object);
    }
    if (rows.isEmpty())
        return;
    controller.setSelectedObjects(rows);
    const QList<qsizetype> selected = controller.selectionIndexes();
    if (scroll && !selected.isEmpty())
        m_table.scrollTo(controller.index(int(selected.first())));
}

void ListSelection::syncViewSelectionFromController()
{
    ArrayController &controller = m_list.arrayController();
    QItemSelection selection;
    const QList<qsizetype> rows = controller.selectionIndexes();
    // Runs of indexes that each follow the previous one by one become a single range. For example,
    // indexes 2, 3, 4, 7 give the ranges 2–4 and 7–7, so the model receives two ranges instead of
    // four rows.
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype end = i;
        while (end + 1 < rows.size() && rows[end + 1] == rows[end] + 1)
            ++end;
        selection.select(controller.index(int(rows[i])), controller.index(int(rows[end])));
        i = end + 1;
    }
    // ClearAndSelect replaces whatever the view held. The flag keeps the model's resulting
    // selectionChanged from writing back into the controller.
    m_syncingSelection = true;
    m_table.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_syncingSelection = false;
    // The arrow keys go on from the selection, not from where they were before it; the table places
    // its row again when it takes the focus.
    if (m_table.hasFocus())
        m_table.placeCurrentRow();
}

void ListSelection::syncControllerSelectionFromView()
{
    ArrayController &controller = m_list.arrayController();
    QList<qsizetype> rows;
    for (const QModelIndex &index : m_table.selectionModel()->selectedIndexes())
        rows.append(index.row());
    // The flag stops the controller's selectionChanged handler from copying straight back into the
    // view, but selectionObserver still runs and reports the new selection.
    m_syncingSelection = true;
    controller.setSelectionIndexes(rows);
    m_syncingSelection = false;
    // Rows the controller refused (month headers) leave the view's selection too.
    if (controller.selectionCount() != rows.size())
        syncViewSelectionFromController();
}

// Reports only changes of kind. For example, going from 1 selected to 2 reports Multiple, from 3
// to 2 reports nothing, from 2 to 1 reports Single, from 1 to 0 reports None, and from 0 to 0
// reports nothing.
void ListSelection::selectionObserver()
{
    ArrayController &controller = m_list.arrayController();
    ListViewControllerDelegate *delegate = m_list.delegate();
    const qint64 count = controller.selectionCount();
    const qint64 last = m_lastSelectedCount;
    enum class Report
    {
        Nothing,
        Single,
        Multiple,
        None
    } report
        = Report::Nothing;
    if (count == 0)
        report = last == 0 ? Report::Nothing : Report::None;
    else if (count == 1)
        report = Report::Single;
    else
        report = last >= 2 ? Report::Nothing : Report::Multiple;

    switch (report) {
    case Report::Nothing:
        break;
    case Report::Single: {
        const QString identifier = InterfaceNote::of(controller.selectedObjects().first())->identifier();
        // A single selection is reported only when its entry differs from the last one reported,
        // so reselecting the same entry (for instance after the rows are rearranged) does not tell
        // the delegate again. Multiple and None clear the identifier, so returning to that entry
        // afterwards is reported.
        if (identifier != m_lastSelectedIdentifier) {
            m_lastSelectedIdentifier = identifier;
            if (delegate)
                delegate->listViewControllerDidSelectedNoteWithIdentifier(&m_list, identifier);
        }
        break;
    }
    case Report::Multiple:
        if (delegate)
            delegate->listViewControllerDidSelectMultipleNotes(&m_list);
        m_lastSelectedIdentifier.clear();
        break;
    case Report::None:
        if (delegate)
            delegate->listViewControllerDidDeselectAll(&m_list);
        m_lastSelectedIdentifier.clear();
        break;
    }
    // Saved after the report, so the next call compares against this count.
    m_lastSelectedCount = count;
}
