// SPDX-License-Identifier: MIT
#include "helper/CustomPopUpButton.h"

#include "shared/widgets/IndentedItemDelegate.h"
#include "library/StringExtensions.h"
#include "shared/PlatformExtensions.h"
#include "shared/StandardColors.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

namespace {

// Left margin of the image and of the title; it is counted on both sides when the title's room is
// worked out.
constexpr qreal titleInset = 5.0;
// Gap between the image and the title, counted into the image's allowance.
constexpr qreal imageGap = 3.0;

// Offsets at which each user-perceived character ends, one per character, the last being the
// text's length: an "e" followed by a combining accent counts once. The loop stops when no
// boundary is left.
QList<qsizetype> graphemeEnds(const QString &text)
{
    QList<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toStart();
    while (finder.toNextBoundary() > 0)
        ends << finder.position();
    return ends;
}

}

CustomPopUpButton::CustomPopUpButton(QWidget *parent)
    : QComboBox(parent)
{
    // The open menu's items are drawn by a delegate given the indentation role and the width per
    // level; it is parented to the button and lives as long as the button does.
    setItemDelegate(new IndentedItemDelegate(IndentationLevelRole, indentationWidth, this));
}

void CustomPopUpButton::setTextColor(const QColor &color)
{
    m_textColor = color;
    // Repaints so the custom look draws with the new colour.
    update();
}

void CustomPopUpButton::setArrowImage(const QImage &image)
{
    m_arrowImage = image;
    update();
}

QString CustomPopUpButton::truncateString(const QString &text, const QFont &font, qreal width)
{
    const QFontMetricsF metrics(font);
    // A text that fits is returned after one measurement, without looking for character
    // boundaries.
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QString ellipsis = StringExtensions::ellipse();
    // For "Journal" (7 characters) the tries are "Journ…", "Jour…" and so on down to "J…"; if even
    // that is too wide, the loop ends and "…" alone is returned. Texts of one or two characters
    // never enter the loop.
    const QList<qsizetype> ends = graphemeEnds(text);
    // ends[k] is where the (k + 1)-th character ends: keeping k + 1 characters of n.
    for (qsizetype kept = ends.size() - 2; kept > 0; --kept) {
        const QString candidate = text.left(ends[kept - 1]) + ellipsis;
        if (metrics.horizontalAdvance(candidate) <= width)
            return candidate;
    }
    return ellipsis;
}

QImage CustomPopUpButton::selectedItemImage() const
{
    const QIcon icon = itemIcon(currentIndex());
    // An item without an icon, or no current item at all, gives a null image and so no allowance.
    if (icon.isNull())
        return {};
    return icon.pixmap(iconSize()).toImage();
}

qreal CustomPopUpButton::imageAllowance() const
{
    const QImage image = selectedItemImage();
    // Logical width (pixel width divided by the device pixel ratio) plus the gap: a 28-pixel image
    // at ratio 2 takes 14 + 3 = 17.
    return image.isNull() ? 0.0 : image.width() / image.devicePixelRatio() + imageGap;
}

bool CustomPopUpButton::drawsCustomLook() const
{
    return currentIndex() >= 0 && graphemeEnds(currentText()).size() >= 2;
}

QString CustomPopUpButton::displayedTitle() const
{
    const qreal arrowWidth = m_arrowImage.isNull() ? 0.0 : m_arrowImage.width() / m_arrowImage.devicePixelRatio();
    // The title's room is the width less the arrow, the image allowance and both insets: at width
    // 170 with a 7-pixel arrow and a 17 allowance, 170 − 7 − 17 − 10 leaves 136 pixels.
    return truncateString(currentText(), font(), width() - arrowWidth - imageAllowance() - 2 * titleInset);
}

void CustomPopUpButton::paintEvent(QPaintEvent *event)
{
    if (!drawsCustomLook()) {
        QComboBox::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The rounded field is the widget's rectangle inset half a pixel at top and bottom, filled
    // with a 20% grey.
    const QRectF frame = QRectF(rect()).adjusted(0.0, 0.5, 0.0, -0.5);
    QPainterPath field;
    field.addRoundedRect(frame, 3.0, 3.0);
    painter.fillPath(field, QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.2f));

    const qreal allowance = imageAllowance();
    const QString title = displayedTitle();
    const QFontMetricsF metrics(font());
    // The title's box is exactly as wide as its text, so the arrow drawn after it follows the
    // title's end, not the button's right edge.
    const QRectF titleRect(titleInset + allowance, 0.0, metrics.horizontalAdvance(title), height());
    painter.setFont(font());
    painter.setPen(m_textColor.isValid() ? m_textColor : palette().color(QPalette::ButtonText));
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, title);

    const QImage image = selectedItemImage();
    if (!image.isNull()) {
        // The journal image is drawn light grey whatever its own colour.
        const QImage tinted = imageTintedWithColor(image, StandardColors::gray85());
        const QSizeF size = tinted.size() / tinted.devicePixelRatio();
        // The image sits at the left inset in its logical size, centred vertically.
        painter.drawImage(QRectF(QPointF(titleInset, (height() - size.height()) / 2), size), tinted);
    }
    if (!m_arrowImage.isNull()) {
        const QSizeF size = m_arrowImage.size() / m_arrowImage.devicePixelRatio();
        // Two pixels after the title, centred vertically.
        painter.drawImage(QRectF(QPointF(titleRect.right() + 2.0, (height() - size.height()) / 2), size), m_arrowImage);
    }
}
