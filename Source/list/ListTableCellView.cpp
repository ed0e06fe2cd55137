// SPDX-License-Identifier: MIT
#include "list/ListTableCellView.h"

#include "list/InterfaceNote.h"
#include "shared/StandardColors.h"

#include <QLocale>
#include <QPainter>

QString ListTableCellView::cellIdentifierForListSize(ListSize listSize)
{
    switch (listSize) {
    case ListSize::Medium:
        return QStringLiteral("MediumNoteCell");
    case ListSize::Large:
        return QStringLiteral("LargeNoteCell");
    case ListSize::Small:
        break;
    }
    return QStringLiteral("SmallNoteCell");
}

void ListTableCellView::fill(const InterfaceNote &row)
{
    summary = row.summary();
    const QDate date = row.dateAssigned().toLocalTime().date();
    day = date.isValid() ? QString::number(date.day()) : QString();
    weekday = date.isValid() ? QLocale().toUpper(QLocale().dayName(date.dayOfWeek(), QLocale::ShortFormat)) : QString();
    noteIdentifier = row.identifier();
}

void ListTableCellView::setBackgroundStyle(bool rowIsSelected)
{
    textColor = rowIsSelected ? QColor(Qt::white) : StandardColors::gray20();
    dateBoxView.rightLineStrokeColor = textColor;
}

void ListTableCellView::paint(QPainter &painter, const QRect &rect) const
{
    const bool large = identifier == QLatin1String("LargeNoteCell");
    const bool small = identifier == QLatin1String("SmallNoteCell");
    const int boxWidth = large ? 56 : (small ? 44 : 50);
    const QRect box(rect.left() + 6, rect.top() + 6, boxWidth, rect.height() - 12);
    const QRect text = rect.adjusted(boxWidth + 16, 6, -8, -6);

    painter.save();
    painter.setPen(textColor);
    QFont font = painter.font();
    QFont dayFont = font;
    dayFont.setPointSizeF(font.pointSizeF() * (large ? 2.0 : (small ? 1.4 : 1.7)));
    dayFont.setBold(true);
    painter.setFont(dayFont);
    const int weekdayHeight = QFontMetrics(font).height();
    painter.drawText(box.adjusted(0, 0, -4, -weekdayHeight), Qt::AlignCenter, day);
    painter.setFont(font);
    painter.drawText(box.adjusted(0, box.height() - weekdayHeight - 2, -4, 0), Qt::AlignHCenter | Qt::AlignTop, weekday);
    dateBoxView.draw(painter, box);

    QFont summaryFont = font;
    if (large)
        summaryFont.setPointSizeF(font.pointSizeF() * 1.15);
    painter.setFont(summaryFont);
    // Plain text, never read as markup; a few lines' worth is all a row can show.
    const QFontMetrics metrics(summaryFont);
    const int lines = qMax(1, text.height() / metrics.lineSpacing());
    QString shown = summary.left(600);
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString elided;
    QStringView rest(shown);
    for (int line = 0; line < lines && !rest.isEmpty(); ++line) {
        if (line == lines - 1) {
            elided += metrics.elidedText(rest.toString(), Qt::ElideRight, text.width());
            break;
        }
        qsizetype fit = rest.size();
        while (fit > 0 && metrics.horizontalAdvance(rest.first(fit).toString()) > text.width()) {
            const qsizetype space = rest.first(fit - 1).lastIndexOf(QLatin1Char(' '));
            fit = space > 0 ? space : fit - 1;
        }
        elided += rest.first(fit).toString() + QLatin1Char('\n');
        rest = rest.sliced(fit).trimmed();
    }
    painter.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, elided);
    painter.restore();
}
