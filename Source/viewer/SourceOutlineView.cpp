// SPDX-License-Identifier: MIT
#include "viewer/SourceOutlineView.h"

#include "shared/StandardColors.h"
#include "viewer/SourceTableRowView.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

SourceOutlineView::SourceOutlineView(QWidget *parent)
    : QTreeView(parent)
{
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(
        QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setIndentation(14);
    setFrameShape(QFrame::NoFrame);
    setAllColumnsShowFocus(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // The selection is drawn by drawRow; the style's highlight stays out.
    QPalette colours = palette();
    colours.setColor(QPalette::Highlight, Qt::transparent);
    colours.setColor(QPalette::HighlightedText, Qt::white);
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, StandardColors::gray85());
    setPalette(colours);
}

bool SourceOutlineView::isSelectionEmphasized() const
{
    const QWidget *top = window();
    return hasFocus() && top && top->isActiveWindow() && QApplication::applicationState() == Qt::ApplicationActive;
}

QColor SourceOutlineView::selectionFillColor() const
{
    return SourceTableRowView::selectionColor(isSelectionEmphasized());
}

void SourceOutlineView::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (selectionModel() && selectionModel()->isSelected(index)) {
        const QRect row(0, option.rect.y(), viewport()->width(), option.rect.height());
        SourceTableRowView::drawSelectionInRect(painter, row, isSelectionEmphasized());
    }
    QTreeView::drawRow(painter, option, index);
}

void SourceOutlineView::drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const
{
    if (!model() || !model()->hasChildren(index))
        return;
    const qreal side = 7.0;
    const QPointF centre(rect.right() - indentation() / 2.0 + 1.0, rect.center().y() + 0.5);
    QPainterPath triangle;
    if (isExpanded(index)) {
        triangle.moveTo(centre.x() - side / 2, centre.y() - side / 4);
        triangle.lineTo(centre.x() + side / 2, centre.y() - side / 4);
        triangle.lineTo(centre.x(), centre.y() + side / 3);
    } else {
        triangle.moveTo(centre.x() - side / 4, centre.y() - side / 2);
        triangle.lineTo(centre.x() + side / 3, centre.y());
        triangle.lineTo(centre.x() - side / 4, centre.y() + side / 2);
    }
    triangle.closeSubpath();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(triangle, StandardColors::gray85());
    painter->restore();
}

void SourceOutlineView::focusInEvent(QFocusEvent *event)
{
    QTreeView::focusInEvent(event);
    viewport()->update();
}

void SourceOutlineView::focusOutEvent(QFocusEvent *event)
{
    QTreeView::focusOutEvent(event);
    viewport()->update();
}
