// SPDX-License-Identifier: MIT
#pragma once

#include <QStyledItemDelegate>

// Draws list items moved right by their indentation level (an int under a data role), so a flat
// list can show a tree.
class IndentedItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    IndentedItemDelegate(int levelRole, int indentationWidth, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    int indentation(const QModelIndex &index) const;

    int m_levelRole;
    int m_indentationWidth;
};
