// SPDX-License-Identifier: MIT
#pragma once

#include "shared/ListSize.h"

#include <QHash>
#include <QImage>
#include <QStyledItemDelegate>

// Draws a journal row of the sidebar (its icon and its name, as plain text, white on a selected row
// and light grey otherwise) at the height of the text size, and edits the name in place. A finished
// edit is not written to the model: it is reported by nameEditingEnded and the store decides.
class SourceTableCellView : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit SourceTableCellView(QObject *parent = nullptr);

    ListSize listSize() const { return m_listSize; }
    void setListSize(ListSize size) { m_listSize = size; }
    static QColor nameColor(bool selected);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(
        QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

Q_SIGNALS:
    void nameEditingEnded(const QModelIndex &index, const QString &text);

private:
    QRect nameRect(const QRect &cell) const;
    const QImage &icon(const QString &name, bool selected, qreal devicePixelRatio) const;

    ListSize m_listSize = ListSize::Medium;
    mutable QHash<QString, QImage> m_icons;
};
