// SPDX-License-Identifier: MIT
#pragma once

#include "editor/TagModel.h"

#include <QAbstractListModel>
#include <QList>

class TagCollectionViewItemDelegate;

// The tag popover's rows, in the order they are given (the store's). A row's check box and name are
// edited through setData: a tick sets the row's isAssigned and then reports it; a new name is asked
// of the item delegate and kept only when it agrees. Without a delegate only the row changes (ticks)
// or nothing does (renames).
class TagListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit TagListModel(QObject *parent = nullptr);

    const QList<TagModel> &tagModels() const { return m_tagModels; }
    // Rows of the same tags (renamed or reordered) move in place, keeping an open editor and the
    // selection; any other set of tags resets the list.
    void setTagModels(QList<TagModel> tagModels);
    // Null outside 0..rowCount()-1.
    const TagModel *tagModel(int row) const;

    TagCollectionViewItemDelegate *delegate() const { return m_delegate; }
    void setDelegate(TagCollectionViewItemDelegate *delegate) { m_delegate = delegate; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The row's check box was clicked into this state; anything but Checked counts as not ticked.
    void assignTag(int row, Qt::CheckState state);
    // The row's name was edited to this text; true when the tag now has it.
    bool renameTag(int row, const QString &text);

private:
    int rowWithIdentifier(const QString &identifier) const;

    QList<TagModel> m_tagModels;
    TagCollectionViewItemDelegate *m_delegate = nullptr;
};
