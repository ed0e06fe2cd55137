// SPDX-License-Identifier: MIT
#pragma once

#include "shared/ListSize.h"

#include <QHash>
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
    // A row's summary lines, kept while its summary, font and box stay the same: wrapping a summary
    // measures its text many times, and a filter change repaints every row in sight.
    struct SummaryLines
    {
        QString summary;
        QString font;
        QSize box;
        QString lines;
    };
    const QString &summaryLines(const QString &rowIdentifier, const QString &summary, const QFont &font, const QSize &box) const;

    ListSize m_listSize = ListSize::Medium;
    mutable QHash<QString, SummaryLines> m_summaryLines;
};
