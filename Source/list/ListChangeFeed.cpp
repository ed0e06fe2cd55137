// SPDX-License-Identifier: MIT
#include "list/ListChangeFeed.h"

#include "list/InterfaceNote.h"
#include "list/ListRowLoader.h"
#include "list/ListSearchFilter.h"
#include "list/ListTableView.h"
#include "list/ListViewController.h"
#include "platform/ArrayController.h"
#include "platform/NotificationCenter.h"
#include "store/NoteManager.h"
#include "store/NoteManagerUserInfoKeys.h"

#include <QModelIndex>
#include <QRect>
#include <QSet>
#include <QTimer>
#include <QVariant>

ListChangeFeed::ListChangeFeed(ListViewController &list)
    : m_list(list)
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
        if (!m_list.m_searchFilter->passesTagFilter(identifier).value_or(false))
            continue;
        std::optional<Note> note;
        if (!m_list.m_store.readNote(identifier, note))
            m_list.m_rowLoader->noteReadFailure();
        if (!note)
            continue;
        // An entry already listed gets its row refreshed, never a second row.
        if (const InterfaceNotePointer row = m_list.rowForIdentifier(identifier)) {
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
    m_list.addRows(newRows);
    m_list.updateGroupRows();
    m_list.updateNoteCount();
    redrawRowsForIdentifiers(refreshed);
}

void ListChangeFeed::notesUpdatedObserver(const Notification &notification)
{
    const std::optional<QStringList> identifiers = noteIdentifiersOf(notification);
    if (!identifiers)
        return;
    const bool tagFilterActive = !m_list.m_searchFilter->filterTagIdentifiers().isEmpty();
    QList<InterfaceNotePointer> leaving;
    QStringList toRead;
    for (const QString &identifier : *identifiers) {
        const InterfaceNotePointer row = m_list.rowForIdentifier(identifier);
        if (!row) {
            // Under a tag filter an entry that now carries the tags joins the list; an entry not
            // read yet joins it as it is now.
            if (tagFilterActive ? m_list.m_searchFilter->passesTagFilter(identifier).value_or(false)
                                : m_list.isLoadingOutline())
                toRead.append(identifier);
            continue;
        }
        // A row whose tags cannot be read stays as it is.
        const std::optional<bool> passes = m_list.m_searchFilter->passesTagFilter(identifier);
        if (!passes)
            continue;
        if (!*passes) {
            leaving.append(row);
            continue;
        }
        toRead.append(identifier);
    }
    // One read for all of them: a job that moves thousands of entries must not cost a query each.
    // Rows that cannot be read again keep what they show.
    QList<InterfaceNotePointer> joining;
    const std::optional<QList<Note>> read = m_list.m_store.notesWithIdentifiers(toRead);
    if (!read)
        m_list.m_rowLoader->noteReadFailure();
    for (const Note &note : read.value_or(QList<Note>())) {
        if (const InterfaceNotePointer row = m_list.rowForIdentifier(note.identifier)) {
            row->updateWithNote(note);
            continue;
        }
        auto made = std::make_shared<InterfaceNote>();
        made->updateWithNote(note);
        m_list.m_rowsByIdentifier.insert(note.identifier, made);
        joining.append(made);
    }
    if (!leaving.isEmpty())
        m_list.removeRows(leaving);
    if (!joining.isEmpty())
        m_list.addRows(joining);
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
        if (const InterfaceNotePointer row = m_list.rowForIdentifier(identifier))
            rows.append(row);
        else if (m_list.isLoadingOutline())
            m_list.m_rowLoader->noteDeletedWhileLoadingOutline(identifier);
    }
    if (rows.isEmpty())
        return;
    m_list.removeRows(rows);
    m_list.updateGroupRows();
    m_list.updateNoteCount();
}

void ListChangeFeed::redrawRowsForIdentifiers(const QStringList &identifiers)
{
    if (identifiers.isEmpty())
        return;
    const QSet<QString> wanted(identifiers.cbegin(), identifiers.cend());
    const QRect visible = m_list.m_tableView->viewport()->rect();
    const QModelIndex top = m_list.m_tableView->indexAt(visible.topLeft());
    if (!top.isValid())
        return;
    for (int row = top.row(); row < m_list.m_arrayController->rowCount(); ++row) {
        const QModelIndex index = m_list.m_arrayController->index(row);
        const QRect rect = m_list.m_tableView->visualRect(index);
        if (rect.top() > visible.bottom())
            break;
        if (wanted.contains(InterfaceNote::of(m_list.m_arrayController->arrangedObjects()[row])->identifier()))
            m_list.m_tableView->update(index);
    }
}
