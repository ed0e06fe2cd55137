// SPDX-License-Identifier: MIT
#include "list/ListTableCellDelegate.h"

#include "list/InterfaceNote.h"
#include "list/ListTableCellView.h"
#include "list/ListTableRowView.h"
#include "list/ListTableView.h"
#include "list/ListViewController.h"
#include "platform/ArrayController.h"
#include "shared/StandardColors.h"

#include <QApplication>
#include <QPainter>

namespace {

// Reads the row object the model stores as a pointer under ArrayController::ObjectRole; the result
// is null when the index carries none, and both sizeHint and paint check for that.
const InterfaceNote *rowAt(const QModelIndex &index)
{
    return static_cast<const InterfaceNote *>(index.data(ArrayController::ObjectRole).value<void *>());
}

}

ListTableCellDelegate::ListTableCellDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

// Small, and any value the switch does not list, falls through to the 60-pixel height.
int ListTableCellDelegate::rowHeightForListSize(ListSize listSize)
{
    switch (listSize) {
    case ListSize::Medium:
        return 70;
    case ListSize::Large:
        return 90;
    case ListSize::Small:
        break;
    }
    return 60;
}

// Rewrapping runs only when the cached entry for this row was made from a different summary, font
// key or box. The returned reference points into the hash, so callers copy it before the next
// call, which can insert into the hash or clear it.
const QString &ListTableCellDelegate::summaryLines(
    const QString &rowIdentifier, const QString &summary, const QFont &font, const QSize &box) const
{
    // Enough for every row a screen or two can show.
    constexpr qsizetype Kept = 500;
    // Fonts are compared by key string, so equal fonts held in different QFont objects still hit
    // the cache.
    const QString fontKey = font.key();
    if (const auto found = m_summaryLines.constFind(rowIdentifier); found != m_summaryLines.cend()
        && found->box == box && found->font == fontKey && found->summary == summary)
        return found->lines;
    // At 500 entries the whole cache is dropped, not one entry, so it never grows past 500 rows.
    if (m_summaryLines.size() >= Kept)
        m_summaryLines.clear();
    // Creates the row's entry or overwrites a stale one in place.
    SummaryLines &kept = m_summaryLines[rowIdentifier];
    kept = { summary, fontKey, box, ListTableCellView::summaryLines(summary, font, box) };
    return kept.lines;
}

// Month headers are 20 pixels high whatever the list size. When the option has no width yet, 200
// is used.
QSize ListTableCellDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const InterfaceNote *row = rowAt(index);
    const int height = row && row->isGroupRow() ? groupRowHeight : rowHeightForListSize(m_listSize);
    return QSize(option.rect.width() > 0 ? option.rect.width() : 200, height);
}

void ListTableCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const InterfaceNote *row = rowAt(index);
    if (!row)
        return;
    // Both exits below restore this state, so font and pen changes never leak to the next row.
    painter->save();
    if (row->isGroupRow()) {
        const auto *view = qobject_cast<const ListTableView *>(option.widget);
        // ListTableView raises its painting-floating-row flag around the delegate call for the
        // header it keeps pinned at the top, which gets the translucent background.
        painter->fillRect(option.rect, ListTableRowView::groupRowBackground(view && view->isPaintingFloatingRow()));
        QFont font = option.font;
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 0.85);
        painter->setFont(font);
        painter->setPen(StandardColors::gray50());
        painter->drawText(option.rect.adjusted(10, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter,
            ListViewController::headerTextForGroupRow(*row));
        painter->restore();
        return;
    }
    // Computed once because it chooses both the fill and the colour of the focus ring below.
    const bool selected = option.state & QStyle::State_Selected;
    if (selected) {
        const QWidget *view = option.widget;
        const bool windowIsMain = view && view->window()->isActiveWindow();
        const bool applicationIsActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
        const bool focused = view && view->hasFocus();
        painter->fillRect(option.rect, ListTableRowView::selectionColor(windowIsMain, applicationIsActive, focused));
    }
    // A fresh cell is built for each paint and filled from the row, so nothing carries over
    // between rows.
    ListTableCellView cell;
    cell.identifier = ListTableCellView::cellIdentifierForListSize(m_listSize);
    cell.dateBoxView.rightLineStrokeWidth = 1;
    cell.fill(*row);
    cell.setBackgroundStyle(selected);
    // Measured with the same font and box that cell.paint derives from option.font and
    // option.rect. Because of that, the cached lines match what the cell would otherwise wrap
    // itself.
    cell.laidOutSummary = summaryLines(
        row->identifier(), cell.summary, cell.summaryFont(option.font), cell.summaryRect(option.rect).size());
    // cell.paint derives its fonts from the painter's font, so this keeps them equal to the font
    // the summary lines were measured with.
    painter->setFont(option.font);
    cell.paint(*painter, option.rect);
    // A one-pixel separator along each entry's bottom edge.
    painter->setPen(StandardColors::gray85());
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    // The row the keyboard is at while the list has the focus, selected or not.
    if (option.state & QStyle::State_HasFocus) {
        painter->setRenderHint(QPainter::Antialiasing);
        // White on a selected row, where the teal fill would hide a teal ring.
        painter->setPen(QPen(selected ? QColor(Qt::white) : StandardColors::teal(), 2.0));
        painter->setBrush(Qt::NoBrush);
        // The bottom is inset one pixel more than the top so the ring stays clear of the separator
        // line.
        painter->drawRoundedRect(QRectF(option.rect).adjusted(2, 2, -2, -3), 3.0, 3.0);
    }
    painter->restore();
}
