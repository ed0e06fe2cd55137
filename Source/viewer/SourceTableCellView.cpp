// SPDX-License-Identifier: MIT
#include "viewer/SourceTableCellView.h"

#include "shared/PlatformExtensions.h"
#include "shared/StandardColors.h"
#include "viewer/SidebarImages.h"
#include "viewer/SourceOutlineModel.h"

#include <QLineEdit>
#include <QPainter>

namespace {

// Pixels between the icon and the name.
constexpr int IconGap = 6;

}

SourceTableCellView::SourceTableCellView(QObject *parent)
    : QStyledItemDelegate(parent)
{ }

QColor SourceTableCellView::nameColor(bool selected)
{
    return selected ? QColor(Qt::white) : StandardColors::gray85();
}

QRect SourceTableCellView::nameRect(const QRect &cell) const
{
    // The name starts after the 2-pixel inset of the icon, the icon, the gap and 2 more pixels,
    // and keeps 4 pixels free on the right: an 18-pixel icon side gives 26 pixels on the left.
    return cell.adjusted(sidebarIconSide(m_listSize) + IconGap + 2, 0, -4, 0);
}

const QImage &SourceTableCellView::icon(const QString &name, bool selected, qreal devicePixelRatio) const
{
    // The key tells selected from unselected tints and one pixel ratio from another, since both
    // the colour and the image's resolution depend on them.
    const QString key
        = name + (selected ? QStringLiteral("/s/") : QStringLiteral("/n/")) + QString::number(devicePixelRatio);
    auto found = m_icons.find(key);
    if (found == m_icons.end()) {
        // Tinted in the name's colour, so icon and name always match.
        QImage tinted = imageTintedWithColor(SidebarImages::named(name, devicePixelRatio), nameColor(selected));
        tinted.setDevicePixelRatio(devicePixelRatio);
        found = m_icons.insert(key, tinted);
    }
    // A reference into the hash, valid only until the next insertion; paint uses it before calling
    // icon again.
    return *found;
}

void SourceTableCellView::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    const QRect cell = option.rect;
    const int side = sidebarIconSide(m_listSize);
    // Without a paint device the ratio falls back to 1.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QImage &image = icon(index.data(SourceOutlineModel::IconNameRole).toString(), selected, ratio);
    painter->save();
    // An image that cannot be found draws no icon, but the name keeps its place after the icon's
    // room.
    if (!image.isNull())
        painter->drawImage(QPointF(cell.x() + 2, cell.y() + (cell.height() - side) / 2.0), image);
    QFont font = option.font;
    if (m_listSize == ListSize::Small)
        font.setPixelSize(11);
    else if (m_listSize == ListSize::Large)
        font.setPixelSize(15);
    else
        font.setPixelSize(13);
    painter->setFont(font);
    painter->setPen(nameColor(selected));
    const QRect text = nameRect(cell);
    // Names are plain text, whatever they look like.
    const QString name
        = painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width());
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, name);
    painter->restore();
}

QSize SourceTableCellView::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QSize base = QStyledItemDelegate::sizeHint(option, index);
    // The height follows the list size alone, never the font; the width is the base text width
    // plus the icon side.
    return QSize(base.width() + sidebarIconSide(m_listSize), int(sidebarRowHeight(m_listSize)));
}

QWidget *SourceTableCellView::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *editor = new QLineEdit(parent);
    editor->setFrame(false);
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, QColor(Qt::white));
    palette.setColor(QPalette::Text, StandardColors::gray20());
    // The outline's own highlight is transparent and its highlighted text white: the name, selected
    // when the edit starts, would be white on white.
    palette.setColor(QPalette::Highlight, StandardColors::teal());
    palette.setColor(QPalette::HighlightedText, QColor(Qt::white));
    editor->setPalette(palette);
    return editor;
}

void SourceTableCellView::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        line->setText(index.data(Qt::EditRole).toString());
}

void SourceTableCellView::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const
{
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        Q_EMIT const_cast<SourceTableCellView *>(this)->nameEditingEnded(index, line->text());
}

void SourceTableCellView::updateEditorGeometry(
    QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The editor covers the name's rectangle, 3 pixels wider on the left and 1 pixel in at the top
    // and bottom, so typed text lies close to where the name was drawn.
    editor->setGeometry(nameRect(option.rect).adjusted(-3, 1, 0, -1));
}
