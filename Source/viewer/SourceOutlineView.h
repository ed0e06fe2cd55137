// SPDX-License-Identifier: MIT
#pragma once

#include <QTreeView>

// The sidebar's journal tree on its dark background: rounded selection fills, light disclosure
// triangles and one selected journal at a time.
class SourceOutlineView : public QTreeView
{
    Q_OBJECT
public:
    explicit SourceOutlineView(QWidget *parent = nullptr);

    // Whether the selection is drawn emphasized: the outline has the focus in the active window.
    bool isSelectionEmphasized() const;
    // The selection's fill colour as it would be drawn now.
    QColor selectionFillColor() const;

protected:
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};
