// SPDX-License-Identifier: MIT
#include "list/ListChangeFeed.h"

#include "list/InterfaceNote.h"
#include "list/ListRowLoader.h"
#include "list/ListSearchFilter.h"
#include "list/ListViewController.h"
#include "platform/ArrayController.h"
#include "platform/NotificationCenter.h"
#include "store/EntryReads.h"
#include "store/NoteManager.h"
#include "store/NoteManagerUserInfoKeys.h"

#include <QHash>
#include <QListView>
#include <QModelIndex>
#include <QRect>
#include <QSet>
#include <QTimer>
#include <QVariant>

ListChangeFeed::ListChangeFeed(ListViewController &list, const ListSearchFilter &filter, ListRowLoader &rows)
    : m_list(list)
    , m_filter(filter)
    , m_rows(rows)
{
}

std::optional<QStringList> ListChangeFeed::noteIdentifiersOf(const Notification &notification)
{
    const QVariant value = notification.userInfo.value(NoteManagerUserInfoKeys::noteIdentifiers());
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList identifiers;
    for (const QVariant &element : value.toList()) {
        if (element.typeId() != QMetaType::QString)
            return std::nullopt;
        identifiers.append(element.toString());
    }
    return identifiers;
}

void ListChangeFeed::notesAddedObserver(const Notification &notification)
{
    const std::optional<QStringList> identifiers = noteIdentifiersOf(notification);
    if (!identifiers)
        return;
    QList<InterfaceNotePointer> newRows;
    QSet<QString> made;
    QStringList refreshed;
    for (const QString &identifier : *identifiers) {
        if (m_filter.passesTagFilter(identifier) != ListSearchFilter::TagTest::Passes)
            continue;
        std::optional<Note> note;
        if (!m_list.store().entries().readNote(identifier, note))
            m_rows.noteReadFailure();
        if (!note)
            continue;
        // An entry already listed gets its row refreshed, never a second row.
        if (const InterfaceNotePointer row = m_rows.rowForIdentifier(identifier)) {
            row->updateWithNote(*note);
            refreshed.append(identifier);
            continue;
        }
        if (made.contains(identifier))
            continue;
        made.insert(identifier);
        auto row = std::make_shared<InterfaceNote>();
        row->updateWithNote(*note);
        newRows.append(row);
    }
    if (newRows.isEmpty() && refreshed.isEmpty())
        return;
    m_rows.addRows(newRows);
    m_list.updateGroupRows();
    m_list.updateNoteCount();
    redrawRowsForIdentifiers(refreshed);
}

void ListChangeFeed::notesUpdatedObserver(const Notification &notification)
{
    const std::optional<QStringList> identifiers = noteIdentifiersOf(notification);
    if (!identifiers)
        return;
    const bool tagFilterActive = !m_filter.filterTagIdentifiers().isEmpty();
    QList<InterfaceNotePointer> leaving;
    QStringList toRead;
    for (const QString &identifier : *identifiers) {
        const InterfaceNotePointer row = m_rows.rowForIdentifier(identifier);
        if (!row) {
            // Under a tag filter an entry that now carries the tags joins the list; an entry not
            // read yet joins it as it is now.
            if (tagFilterActive ? m_filter.passesTagFilter(identifier) == ListSearchFilter::TagTest::Passes
                                : m_rows.isLoadingOutline())
                toRead.append(identifier);
            continue;
        }
        switch (m_filter.passesTagFilter(identifier)) {
        case ListSearchFilter::TagTest::Passes:
            toRead.append(identifier);
            break;
        case ListSearchFilter::TagTest::Fails:
            leaving.append(row);
            break;
        case ListSearchFilter::TagTest::Unreadable:
            break; // the row stays as it is
        }
    }
    // One read for all of them: a job that moves thousands of entries must not cost a query each.
    // Rows that cannot be read again keep what they show.
    QList<InterfaceNotePointer> joining;
    QHash<QString, InterfaceNotePointer> joiningByIdentifier;
    const std::optional<QList<Note>> read = m_list.store().entries().notesWithIdentifiers(toRead);
    if (!read)
        m_rows.noteReadFailure();
    for (const Note &note : read.value_or(QList<Note>())) {
        InterfaceNotePointer row = m_rows.rowForIdentifier(note.identifier);
        if (!row)
            row = joiningByIdentifier.value(note.identifier);
        if (row) {
            row->updateWithNote(note);
            continue;
        }
        auto made = std::make_shared<InterfaceNote>();
        made->updateWithNote(note);
        joiningByIdentifier.insert(note.identifier, made);
        joining.append(made);
    }
    if (!leaving.isEmpty())
        m_rows.removeRows(leaving);
    if (!joining.isEmpty())
        m_rows.addRows(joining);
    // Regrouping and redrawing wait until the change that caused this is over.
    const QStringList updated = *identifiers;
    QTimer::singleShot(0, &m_list, [this, updated] {
        m_list.updateGroupRows();
        m_list.updateNoteCount();
        redrawRowsForIdentifiers(updated);
    });
}

void ListChangeFeed::notesDeletedObserver(const Notification &notification)
{
    const std::optional<QStringList> identifiers = noteIdentifiersOf(notification);
    if (!identifiers)
        return;
    QList<InterfaceNotePointer> rows;
    for (const QString &identifier : *identifiers) {
        if (const InterfaceNotePointer row = m_rows.rowForIdentifier(identifier))
            rows.append(row);
        else if (m_rows.isLoadingOutline())
            m_rows.noteDeletedWhileLoadingOutline(identifier);
    }
    if (rows.isEmpty())
        return;
    m_rows.removeRows(rows);
    m_list.updateGroupRows();
    m_list.updateNoteCount();
}

void ListChangeFeed::redrawRowsForIdentifiers(const QStringList &identifiers)
{
    if (identifiers.isEmpty())
        return;
    const QSet<QString> wanted(identifiers.cbegin(), identifiers.cend());
    QListView *table = m_list.tableView();
    ArrayController &controller = m_list.arrayController();
    const QRect visible = table->viewport()->rect();
    const QModelIndex top = table->indexAt(visible.topLeft());
    if (!top.isValid())
        return;
    for (int row = top.row(); row < controller.rowCount(); ++row) {
        const QModelIndex index = controller.index(row);
        const QRect rect = table->visualRect(index);
        if (rect.top() > visible.bottom())
            break;
        if (wanted.contains(InterfaceNote::of(controller.arrangedObjects()[row])->identifier()))
            table->update(index);
    }
}
