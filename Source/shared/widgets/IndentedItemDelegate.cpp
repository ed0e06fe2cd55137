// SPDX-License-Identifier: MIT
#include "shared/widgets/IndentedItemDelegate.h"

IndentedItemDelegate::IndentedItemDelegate(int levelRole, int indentationWidth, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_levelRole(levelRole)
    , m_indentationWidth(indentationWidth)
{ }

int IndentedItemDelegate::indentation(const QModelIndex &index) const
{
    // A level that is negative or not a number counts as zero, so an item never moves left of its
    // cell; level 2 with a width of 16 gives 32 pixels.
    return qMax(0, index.data(m_levelRole).toInt()) * m_indentationWidth;
}

void IndentedItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem indented = option;
    // Only the left edge moves, so the base class draws the item's whole content inside the
    // narrowed rect.
    indented.rect.setLeft(indented.rect.left() + indentation(index));
    QStyledItemDelegate::paint(painter, indented, index);
}

QSize IndentedItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The hint grows by the same amount so the view leaves room for the shifted content.
    return QStyledItemDelegate::sizeHint(option, index) + QSize(indentation(index), 0);
}
