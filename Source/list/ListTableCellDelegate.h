// SPDX-License-Identifier: MIT
#pragma once

#include <QStyledItemDelegate>

// Paints the entry list's rows: month headers 20 pixels high, entries in the cell kind of the list
// size with the selection colours of ListTableRowView.
class ListTableCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ListTableCellDelegate(QObject *parent = nullptr);

    void setListSize(qint64 listSize) { m_listSize = listSize; }
    // Entry rows: 60, 70 or 90 pixels for Small, Medium and Large.
    static int rowHeightForListSize(qint64 listSize);
    static constexpr int groupRowHeight = 20;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    qint64 m_listSize = 1;
};
