// SPDX-License-Identifier: MIT
#pragma once

#include <QStyledItemDelegate>

#include <optional>

// Paints and edits the tag popover's rows: a white tile with a check box (light whatever the theme)
// and the tag's name (plain text, elided; the full name is the row's tooltip), a 1-pt translucent
// black frame with 5-pt corners over the whole row and, while the row is highlighted or selected, a
// 2-pt coloured border with the same corners on top. A click on the check box or Space ticks and
// unticks; the name is edited in place.
class TagView : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // How the list is highlighting a row (besides selection).
    enum class HighlightState
    {
        None,
        ForSelection, // pressed, about to be selected
        ForDeselection,
        AsDropTarget,
    };

    static constexpr int rowHeight = 28;
    static constexpr qreal frameWidth = 1.0;
    static constexpr qreal borderWidth = 2.0;
    static constexpr qreal cornerRadius = 5.0;

    explicit TagView(QObject *parent = nullptr);

    // The border of a row; none for a row that has only its frame. `focused`: the tag list has the
    // keyboard focus.
    static std::optional<QColor> borderColor(HighlightState state, bool selected, bool focused);
    static QColor frameColor();
    // The check box's and the name's places in a row.
    static QRect checkBoxRect(const QRect &row);
    static QRect nameRect(const QRect &row);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;
};
