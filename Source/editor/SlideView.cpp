// SPDX-License-Identifier: MIT
#include "editor/SlideView.h"

#include "shared/StandardColors.h"

#include <QAbstractItemView>
#include <QPainter>

// ForSelection gives pale teal when focused and light grey when not. AsDropTarget is always red,
// and ForDeselection shows no frame. With None, a selected item is teal or light grey and an
// unselected one has no frame.
std::optional<QColor> SlideView::borderColor(HighlightState highlight, bool selected, bool focused)
{
    switch (highlight) {
    case HighlightState::ForSelection:
        return focused ? StandardColors::paleTeal() : QColor(Qt::lightGray);
    case HighlightState::AsDropTarget:
        return QColor(Qt::red);
    case HighlightState::None:
        if (selected)
            return focused ? StandardColors::teal() : QColor(Qt::lightGray);
        return std::nullopt;
    case HighlightState::ForDeselection:
        return std::nullopt;
    }
    // Reached only with a value outside the enum.
    return std::nullopt;
}

void SlideView::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    const QRect cell = option.rect;
    const QImage image = index.data(Qt::DecorationRole).value<QImage>();
    if (!image.isNull()) {
        // The picture is shrunk by the frame on both sides: an 80 x 80 cell leaves 72 x 72, so a
        // 200 x 100 image is drawn 72 x 36 and centred.
        const QSize fitted = image.size().scaled(cell.size() - QSize(2 * borderWidth, 2 * borderWidth), Qt::KeepAspectRatio);
        QRect target(QPoint(0, 0), fitted);
        target.moveCenter(cell.center());
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(target, image);
    }
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    // Teal is shown only while the strip has the focus and its window is active.
    const bool focused = view && view->hasFocus() && view->isActiveWindow();
    if (const std::optional<QColor> color
        = borderColor(HighlightState::None, option.state.testFlag(QStyle::State_Selected), focused)) {
        QPen pen(*color, borderWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        // The pen is centred on the rectangle's edge, so the rectangle is inset by half the width
        // to keep the 4-pixel line inside the cell.
        painter->drawRect(QRectF(cell).adjusted(borderWidth / 2.0, borderWidth / 2.0, -borderWidth / 2.0, -borderWidth / 2.0));
    }
    // Inside the selection frame, in the highlight colour with a line of the base colour within it,
    // so that it shows on any picture.
    if (option.state.testFlag(QStyle::State_HasFocus)) {
        // The ring starts where the frame ends: its centre line is inset 4 + 1 = 5 pixels.
        const QRectF ring
            = QRectF(cell).adjusted(borderWidth + focusRingWidth / 2.0, borderWidth + focusRingWidth / 2.0,
                -borderWidth - focusRingWidth / 2.0, -borderWidth - focusRingWidth / 2.0);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(option.palette.color(QPalette::Highlight), focusRingWidth));
        painter->drawRect(ring);
        painter->setPen(QPen(option.palette.color(QPalette::Base), 1));
        // The base-coloured line lies one ring width further in.
        painter->drawRect(ring.adjusted(focusRingWidth, focusRingWidth, -focusRingWidth, -focusRingWidth));
    }
    painter->restore();
}

QSize SlideView::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Q_UNUSED(index);
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    // Every item is the strip's icon size; with no view the item is empty.
    return view ? view->iconSize() : QSize();
}
