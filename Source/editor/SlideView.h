// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QStyledItemDelegate>

#include <optional>

// Paints one item of the attachment strip: its thumbnail fitted into the item, over a selected item a
// 4-pixel frame whose colour follows the strip's focus, and inside it the focus ring of the item the
// keyboard is on.
class SlideView : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // The item's highlight while the user selects or drops.
    enum class HighlightState
    {
        None = 0,
        ForSelection = 1,
        ForDeselection = 2,
        AsDropTarget = 3,
    };
    static constexpr int borderWidth = 4;
    static constexpr int focusRingWidth = 2;

    using QStyledItemDelegate::QStyledItemDelegate;

    // The frame's colour; none for no frame. focused: the strip has the keyboard focus in the
    // active window.
    static std::optional<QColor> borderColor(HighlightState highlight, bool selected, bool focused);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
