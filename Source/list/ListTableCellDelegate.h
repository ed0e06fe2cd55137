// SPDX-License-Identifier: MIT
#pragma once

#include "viewer/ListSize.h"

#include <QStyledItemDelegate>

// Paints the entry list's rows: month headers 20 pixels high, entries in the cell kind of the list
// size with the selection colours of ListTableRowView.
class ListTableCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ListTableCellDelegate(QObject *parent = nullptr);

    void setListSize(ListSize listSize) { m_listSize = listSize; }
    // Entry rows: 60, 70 or 90 pixels for Small, Medium and Large.
    static int rowHeightForListSize(ListSize listSize);
    static constexpr int groupRowHeight = 20;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    ListSize m_listSize = ListSize::Medium;
};
