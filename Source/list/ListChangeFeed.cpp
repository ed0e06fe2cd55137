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
#include "store/NoteManagerNotifications.h"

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

QStringList ListChangeFeed::takeLongTexts(QStringList &identifiers)
{
    QStringList longTexts;
    // A size that cannot be read leaves the entry to the read here.
    const std::optional<QHash<QString, qint64>> sizes = m_list.store().entries().searchTextSizes(identifiers);
    for (auto it = identifiers.begin(); it != identifiers.end();) {
        if (sizes && sizes->value(*it) > ListRowLoader::longSearchTextBytes()) {
            longTexts.append(*it);
            it = identifiers.erase(it);
        } else {
            m_rows.forgetRowReadElsewhere(*it);
            ++it;
        }
    }
    return longTexts;
}

void ListChangeFeed::notesAddedObserver(const Notification &notification)
{
    const std::optional<QStringList> identifiers = NoteManagerNotifications::noteIdentifiersOf(notification);
    if (!identifiers)
        return;
    QStringList toRead;
    QSet<QString> seen;
    for (const QString &identifier : *identifiers) {
        if (seen.contains(identifier) || m_filter.passesTagFilter(identifier) != ListSearchFilter::TagTest::Passes)
            continue;
        seen.insert(identifier);
        toRead.append(identifier);
    }
    if (toRead.isEmpty())
        return;
    // A long text's row is made on a worker and joins the list when it is ready: its search text is
    // megabytes to read and fold.
    if (const QStringList longTexts = takeLongTexts(toRead); !longTexts.isEmpty())
        m_rows.readRowsElsewhere(longTexts);
    // The rest in one read.
    const std::optional<QList<Note>> read
        = toRead.isEmpty() ? QList<Note>() : m_list.store().entries().notesWithIdentifiers(toRead);
    if (!read)
        m_rows.noteReadFailure();
    // Pointers into read itself: they must outlive this loop.
    const QList<Note> readNotes = read.value_or(QList<Note>());
    QHash<QString, const Note *> notes;
    for (const Note &note : readNotes)
        notes.insert(note.identifier, &note);
    QList<InterfaceNotePointer> newRows;
    QStringList refreshed;
    for (const QString &identifier : std::as_const(toRead)) {
        const Note *note = notes.value(identifier);
        if (!note)
            continue;
        // An entry already listed gets its row refreshed, never a second row.
        if (const InterfaceNotePointer row = m_rows.rowForIdentifier(identifier)) {
            row->updateWithNote(*note);
            refreshed.append(identifier);
            continue;
        }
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
    const std::optional<QStringList> identifiers = NoteManagerNotifications::noteIdentifiersOf(notification);
    if (!identifiers)
        return;
    const bool tagFilterActive = !m_filter.filterTagIdentifiers().isEmpty();
    QList<InterfaceNotePointer> leaving;
    QStringList toRead;
    for (const QString &identifier : *identifiers) {
        const InterfaceNotePointer row = m_rows.rowForIdentifier(identifier);
        if (!row) {
            // Under a tag filter an entry that now carries the tags joins the list; an entry not
            // read yet joins it as it is now, and one whose row is being made is made again.
            const bool joins = tagFilterActive || m_rows.readsRowElsewhere(identifier)
                ? m_filter.passesTagFilter(identifier) == ListSearchFilter::TagTest::Passes
                : m_rows.isLoadingOutline();
            if (joins)
                toRead.append(identifier);
            else
                m_rows.forgetRowReadElsewhere(identifier);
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
    // Long texts are read again on a worker; their journals, stored ahead of the texts, at once, so
    // that a move shows straight away.
    if (const QStringList longTexts = takeLongTexts(toRead); !longTexts.isEmpty()) {
        const std::optional<QList<Note>> journals
            = m_list.store().entries().notesWithIdentifiers(longTexts, EntryReads::NoteFields::Journal);
        for (const Note &note : journals.value_or(QList<Note>())) {
            if (const InterfaceNotePointer row = m_rows.rowForIdentifier(note.identifier))
                row->setFolderIdentifier(note.folderIdentifier);
        }
        m_rows.readRowsElsewhere(longTexts);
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
    const std::optional<QStringList> identifiers = NoteManagerNotifications::noteIdentifiersOf(notification);
    if (!identifiers)
        return;
    QList<InterfaceNotePointer> rows;
    for (const QString &identifier : *identifiers) {
        m_rows.forgetRowReadElsewhere(identifier);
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
