// SPDX-License-Identifier: MIT
#include "editor/TagView.h"

#include "shared/StandardColors.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// Gap between the row's left edge and the box, between the box and the name, and after the name.
constexpr int margin = 6;
constexpr int checkBoxSize = 16;

// The check box and the name sit on a white tile: they keep a light look whatever the theme, with
// the tags' own teal for a ticked box.
QPalette tagPalette()
{
    QPalette palette = StandardColors::lightPalette();
    palette.setColor(QPalette::Highlight, StandardColors::teal());
    return palette;
}

QPainterPath roundedRect(const QRectF &rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, TagView::cornerRadius, TagView::cornerRadius);
    return path;
}

}

TagView::TagView(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

std::optional<QColor> TagView::borderColor(HighlightState state, bool selected, bool focused)
{
    // A highlight takes precedence over selection: a drop target is red even when unselected, and
    // a row being deselected has no border even while selected.
    switch (state) {
    case HighlightState::ForSelection:
        return focused ? StandardColors::paleTeal() : QColor(Qt::lightGray);
    case HighlightState::AsDropTarget:
        return QColor(Qt::red);
    case HighlightState::ForDeselection:
        return std::nullopt;
    case HighlightState::None:
        break;
    }
    if (!selected)
        return std::nullopt;
    return focused ? StandardColors::teal() : QColor(Qt::lightGray);
}

QColor TagView::frameColor()
{
    return QColor::fromRgbF(0, 0, 0, 0.2);
}

QRect TagView::checkBoxRect(const QRect &row)
{
    // Centred vertically, one pixel low. Example: a row from 0 to 27 has centre y 13, so the box
    // spans 6 to 21, starting 6 px in from the left.
    return QRect(row.left() + margin, row.center().y() - checkBoxSize / 2 + 1, checkBoxSize, checkBoxSize);
}

QRect TagView::nameRect(const QRect &row)
{
    // The name starts 28 px in (margin, box, margin). Example: a row 240 px wide from x 0 gives
    // left 28, width 239 - 6 - 28 = 205, top 2 and height 24.
    const int left = row.left() + margin + checkBoxSize + margin;
    return QRect(left, row.top() + 2, row.right() - margin - left, row.height() - 4);
}

void TagView::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    // The half-pixel inset puts the 1-pt frame stroke exactly on pixel rows inside the row.
    const QRectF tile = QRectF(row).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->fillPath(roundedRect(tile), Qt::white);

    const QPalette palette = tagPalette();
    QStyleOptionButton checkBox;
    checkBox.rect = checkBoxRect(row);
    checkBox.palette = palette;
    // Checked state is read back from the model, so the box follows setData and setTagModels
    // without any state of its own.
    checkBox.state = QStyle::State_Enabled
        | (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
    const QWidget *widget = option.widget;
    // Falls back to the application style when the option carries no widget.
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &checkBox, painter, widget);

    const QRect name = nameRect(row);
    const QString text = index.data(Qt::DisplayRole).toString();
    painter->setPen(Qt::black);
    painter->setFont(option.font);
    // Elided to fit the name's place; the full text stays available as the row's tooltip.
    painter->drawText(name, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
        option.fontMetrics.elidedText(text, Qt::ElideRight, name.width()));

    // The frame is drawn after the box and the name, so it lies over the tile's edge.
    painter->setPen(QPen(frameColor(), frameWidth));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(roundedRect(tile));

    const bool focused = widget && widget->hasFocus();
    const bool selected = option.state & QStyle::State_Selected;
    // The list selects a row on the press itself: no row is shown about to be selected.
    if (const std::optional<QColor> border = borderColor(HighlightState::None, selected, focused)) {
        painter->setPen(QPen(*border, borderWidth));
        // Inset by 1 so the 2-pt stroke stays inside the row, over the frame.
        painter->drawPath(roundedRect(QRectF(row).adjusted(1, 1, -1, -1)));
    }
    painter->restore();
}

QSize TagView::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Q_UNUSED(index);
    // Uses the width the view gives; 200 when it has not given one yet. The height is fixed
    // whatever the tag.
    return QSize(option.rect.width() > 0 ? option.rect.width() : 200, rowHeight);
}

QWidget *TagView::createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Q_UNUSED(option);
    Q_UNUSED(index);
    // Owned by parent, which the view supplies.
    auto *editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("tagNameEditor"));
    editor->setAccessibleName(tr("Tag name"));
    editor->setPalette(tagPalette());
    return editor;
}

void TagView::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *field = qobject_cast<QLineEdit *>(editor))
        field->setText(index.data(Qt::EditRole).toString());
}

void TagView::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    // The model decides: TagListModel keeps its old name when the rename is refused.
    if (auto *field = qobject_cast<QLineEdit *>(editor))
        model->setData(index, field->text(), Qt::EditRole);
}

void TagView::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Q_UNUSED(index);
    // The editor covers only the name, so the check box stays clickable while a name is being
    // edited.
    editor->setGeometry(nameRect(option.rect));
}

bool TagView::editorEvent(
    QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // Leaves every event to the default handling for rows that are not checkable.
    if (!(index.flags() & Qt::ItemIsUserCheckable))
        return false;
    const auto toggle = [&] {
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Other buttons, and clicks outside the box, go on to the view so they select and edit as
        // usual.
        if (mouse->button() != Qt::LeftButton || !checkBoxRect(option.rect).contains(mouse->position().toPoint()))
            return false;
        // The press and a double click on the box are taken, so that they neither select nor edit.
        if (event->type() != QEvent::MouseButtonRelease)
            return true;
        // Only the release toggles; the answer is whether the model took the new state.
        return toggle();
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Other keys pass on, so typing and arrows still reach the view.
        if (key != Qt::Key_Space && key != Qt::Key_Select)
            return false;
        return toggle();
    }
    default:
        return false;
    }
}
