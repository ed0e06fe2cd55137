// SPDX-License-Identifier: MIT
#include "editor/TagListModel.h"

#include "editor/TagCollectionViewItemDelegate.h"

#include <QHash>

#include <algorithm>

TagListModel::TagListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void TagListModel::setTagModels(QList<TagModel> tagModels)
{
    // Maps each incoming identifier to its row in the new list; if an identifier appears twice,
    // the later row wins and the hash holds fewer entries than the list.
    QHash<QString, int> rows;
    rows.reserve(tagModels.size());
    for (int row = 0; row < tagModels.size(); ++row)
        rows.insert(tagModels[row].identifier, row);
    // The tags count as the same when the new list has as many distinct identifiers as there are
    // old rows and every old identifier is among them. Example: old [A, B] and new [B, A] give {B:
    // 0, A: 1}, so the rows move; old [A, B] and new [A, C] lack B, so the list resets.
    const bool sameTags = rows.size() == m_tagModels.size()
        && std::all_of(m_tagModels.cbegin(), m_tagModels.cend(),
            [&rows](const TagModel &model) { return rows.contains(model.identifier); });
    if (!sameTags) {
        // A reset drops every persistent index, so views lose their selection and any open editor.
        beginResetModel();
        m_tagModels = std::move(tagModels);
        endResetModel();
        return;
    }
    // The same tags, renamed or in another order: the rows move rather than reset, so that a name
    // being edited (a reset would take its editor from under the view) and the selection stay with
    // their tags.
    Q_EMIT layoutAboutToBeChanged();
    // The persistent indexes are what views hold onto: the selection, the current row and open
    // editors.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    // Each index follows its tag, which is looked up in the old rows. Example: A at old row 0 goes
    // to row 1 in [B, A]. The old rows must still be in place here, so the move below comes after
    // this loop.
    for (const QModelIndex &index : from)
        to.append(this->index(rows.value(m_tagModels[index.row()].identifier)));
    m_tagModels = std::move(tagModels);
    // Must run between layoutAboutToBeChanged and layoutChanged, while the new rows are already in
    // place.
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged();
    // Names and ticks may differ too, so every row is reported changed. An empty list is skipped,
    // because index(-1) would be invalid.
    if (!m_tagModels.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_tagModels.size()) - 1));
}

const TagModel *TagListModel::tagModel(int row) const
{
    // The pointer is into m_tagModels and stops being valid once the list is replaced or moved.
    return row >= 0 && row < m_tagModels.size() ? &m_tagModels[row] : nullptr;
}

int TagListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list, so a valid parent has no children.
    return parent.isValid() ? 0 : int(m_tagModels.size());
}

QVariant TagListModel::data(const QModelIndex &index, int role) const
{
    const TagModel *model = index.isValid() ? tagModel(index.row()) : nullptr;
    if (!model)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole:
        // One name serves the text, the editor, the tooltip (which shows it in full where the text
        // is elided) and screen readers.
        return model->name;
    case Qt::CheckStateRole:
        return model->isAssigned ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

bool TagListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || !tagModel(index.row()))
        return false;
    if (role == Qt::CheckStateRole) {
        // Always accepted once the row exists, even with no delegate to report to.
        assignTag(index.row(), Qt::CheckState(value.toInt()));
        return true;
    }
    // Only string edits reach renameTag; any other value type is refused.
    if (role == Qt::EditRole && value.typeId() == QMetaType::QString)
        return renameTag(index.row(), value.toString());
    return false;
}

Qt::ItemFlags TagListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsUserCheckable
        | Qt::ItemNeverHasChildren;
}

void TagListModel::assignTag(int row, Qt::CheckState state)
{
    if (!tagModel(row))
        return;
    TagModel &model = m_tagModels[row];
    // The row changes before the delegate is called, so the tick shows whether or not a delegate
    // is set.
    model.isAssigned = state == Qt::Checked;
    const QModelIndex changed = index(row);
    Q_EMIT dataChanged(changed, changed, { Qt::CheckStateRole });
    if (!m_delegate)
        return;
    // The identifier is copied out of the row, so the call does not take a reference into
    // m_tagModels.
    const QString identifier = model.identifier;
    if (state == Qt::Checked)
        m_delegate->tagCollectionViewItemAssignTagWithIdentifier(identifier);
    else
        m_delegate->tagCollectionViewItemUnassignTagWithIdentifier(identifier);
}

bool TagListModel::renameTag(int row, const QString &text)
{
    const TagModel *model = tagModel(row);
    // Ending an edit without a change (editingFinished can come twice) sends nothing.
    if (!model || text == model->name || !m_delegate)
        return false;
    // Both are copies: the delegate's rename can call setTagModels, which replaces m_tagModels and
    // leaves model dangling.
    const QString identifier = model->identifier;
    const QString oldName = model->name;
    // The delegate may rebuild the rows: the row is found again by its tag.
    if (!m_delegate->tagCollectionViewItemRenameTagWithIdentifier(identifier, oldName, text))
        return false;
    const int renamed = rowWithIdentifier(identifier);
    // If the delegate has already reloaded the rows with the new name, nothing more is sent;
    // otherwise the row takes the name here.
    if (renamed >= 0 && m_tagModels[renamed].name != text) {
        m_tagModels[renamed].name = text;
        const QModelIndex changed = index(renamed);
        Q_EMIT dataChanged(changed, changed, { Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole });
    }
    return true;
}

int TagListModel::rowWithIdentifier(const QString &identifier) const
{
    // Linear scan; the first row with the identifier wins.
    for (int row = 0; row < m_tagModels.size(); ++row) {
        if (m_tagModels[row].identifier == identifier)
            return row;
    }
    return -1;
}
