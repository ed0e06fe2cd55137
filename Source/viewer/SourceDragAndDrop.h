// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <Qt>

#include <functional>

class NoteManager;
class QAbstractItemView;
class QMimeData;
class SourceOutlineModel;
class SourceOutlineView;
struct Folder;

// Drag and drop on the sidebar's journal tree. Journals dragged onto a user's journal become its
// subjournals, and subjournals dropped on no row or on All Journals top-level journals; entries dragged from the list onto a journal are handed to moveEntries. Payloads are
// keyed archives of identifier lists. For another outline view the writer and the acceptance answer
// false and the validation Qt::IgnoreAction.
class SourceDragAndDrop
{
public:
    using MoveEntries = std::function<void(const QStringList &entries, const QString &journal)>;

    SourceDragAndDrop(
        NoteManager &store, SourceOutlineModel &model, SourceOutlineView &outlineView, MoveEntries moveEntries);

    // Hands the outline view its drag and drop handlers.
    void install();

    bool writeItemsToPasteboard(
        const QAbstractItemView *outlineView, const QList<Folder> &items, QMimeData *pasteboard) const;
    // A drop on a journal row has child index -1; item is null for a drop on no row.
    Qt::DropAction validateDrop(const QAbstractItemView *outlineView, const QMimeData *info,
        const Folder *proposedItem, int proposedChildIndex) const;
    bool acceptDrop(const QAbstractItemView *outlineView, const QMimeData *info, const Folder *item, int childIndex);

private:
    NoteManager &m_store;
    SourceOutlineModel &m_model;
    SourceOutlineView &m_outlineView;
    MoveEntries m_moveEntries;
};
