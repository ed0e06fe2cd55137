// SPDX-License-Identifier: MIT
#include "list/ListTableCellView.h"

#include "list/InterfaceNote.h"
#include "shared/StandardColors.h"

#include <QFontMetricsF>
#include <QHash>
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

namespace {

// The longest beginning of the text that fits the width: up to a space where one does (the whole
// text when it fits), else as many characters of the first word as fit. Widths grow with the length,
// so the ends are found by halving rather than by shaping the text once for every word.
// The width drawing takes, which can pass the advance by a glyph's overhang.
bool beginningFits(const QFontMetricsF &metrics, QStringView text, qsizetype length, qreal width)
{
    const QString part = text.first(length).toString();
    return metrics.boundingRect(QRectF(0, 0, width, 0), Qt::AlignLeft | Qt::AlignTop, part).width() <= width;
}

// A length of the text's beginning that does not fit the width, or the text's length. Nothing longer
// fits either: what follows measures below it rather than the whole text (a summary is far longer
// than a line). Starts from a short guess, doubled while it fits.
qsizetype lengthPastWidth(const QFontMetricsF &metrics, QStringView text, qreal width)
{
    const qreal average = metrics.averageCharWidth();
    if (average <= 0)
        return text.size();
    qsizetype guess = qsizetype(2 * width / average) + 1;
    while (guess < text.size() && beginningFits(metrics, text, guess, width))
        guess *= 2;
    return std::min(guess, text.size());
}

qsizetype fittingLength(const QFontMetricsF &metrics, QStringView text, qreal width)
{
    const auto fits = [&](qsizetype length) { return beginningFits(metrics, text, length, width); };
    const qsizetype limit = lengthPastWidth(metrics, text, width);
    if (limit == text.size() && fits(text.size()))
        return text.size();
    QList<qsizetype> ends;
    for (qsizetype i = 1; i < limit; ++i) {
        if (text.at(i) == QLatin1Char(' '))
            ends.append(i);
    }
    qsizetype low = 0;
    qsizetype high = ends.size() - 1;
    qsizetype found = -1;
    while (low <= high) {
        const qsizetype middle = (low + high) / 2;
        if (fits(ends[middle])) {
            found = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    if (found >= 0)
        return ends[found];
    // Not even the first word fits: as much of it as does.
    qsizetype lowLength = 0;
    qsizetype highLength = (ends.isEmpty() ? limit : ends.first()) - 1;
    while (lowLength < highLength) {
        const qsizetype middle = (lowLength + highLength + 1) / 2;
        if (fits(middle))
            lowLength = middle;
        else
            highLength = middle - 1;
    }
    return lowLength;
}

}

QString ListTableCellView::summaryLines(const QString &summary, const QFont &font, const QSize &box)
{
    // Plain text, never read as markup; a few lines' worth is all a row can show. Lines and widths are
    // measured as drawing lays text out: rounded metrics let a fractional size (the large text size) run
    // past the box, where the row cuts the last line.
    const QFontMetricsF metrics(font);
    const QRectF area(QPointF(0, 0), QSizeF(box));
    const auto drawnSize
        = [&](const QString &text) { return metrics.boundingRect(area, Qt::AlignLeft | Qt::AlignTop, text).size(); };
    // The same few boxes and fonts come again and again: their line count is measured once.
    static QHash<std::pair<QString, int>, int> lineCounts;
    const std::pair<QString, int> linesKey { font.key(), box.height() };
    int lines = lineCounts.value(linesKey);
    if (lines == 0) {
        lines = 1;
        for (QString probe = QStringLiteral("x\nx"); drawnSize(probe).height() <= box.height();
             probe += QStringLiteral("\nx"))
            ++lines;
        lineCounts.insert(linesKey, lines);
    }
    QString shown = summary.left(InterfaceNote::shownSummaryCharacters);
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString elided;
    QStringView rest(shown);
    for (int line = 0; line < lines && !rest.isEmpty(); ++line) {
        if (line == lines - 1) {
            // Cut where the text is sure to pass the width, so that it elides at the same place.
            const QString tail = rest.first(std::min(rest.size(), lengthPastWidth(metrics, rest, box.width()) + 1)).toString();
            QString last = metrics.elidedText(tail, Qt::ElideRight, box.width());
            for (qreal width = box.width() - 1; width > 0 && drawnSize(last).width() > box.width(); --width)
                last = metrics.elidedText(tail, Qt::ElideRight, width);
            elided += last;
            break;
        }
        const qsizetype fit = fittingLength(metrics, rest, box.width());
        elided += rest.first(fit).toString() + QLatin1Char('\n');
        rest = rest.sliced(fit).trimmed();
    }
    return elided;
}

int ListTableCellView::dateBoxWidth() const
{
    if (identifier == QLatin1String("LargeNoteCell"))
        return 56;
    return identifier == QLatin1String("SmallNoteCell") ? 44 : 50;
}

QRect ListTableCellView::summaryRect(const QRect &rect) const
{
    return rect.adjusted(dateBoxWidth() + 16, 6, -8, -6);
}

QFont ListTableCellView::summaryFont(const QFont &font) const
{
    QFont summaryFont = font;
    if (identifier == QLatin1String("LargeNoteCell"))
        summaryFont.setPointSizeF(font.pointSizeF() * 1.15);
    return summaryFont;
}

void ListTableCellView::paint(QPainter &painter, const QRect &rect) const
{
    const bool large = identifier == QLatin1String("LargeNoteCell");
    const bool small = identifier == QLatin1String("SmallNoteCell");
    const int boxWidth = dateBoxWidth();
    const QRect box(rect.left() + 6, rect.top() + 6, boxWidth, rect.height() - 12);
    const QRect text = summaryRect(rect);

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
    painter.drawText(
        box.adjusted(0, box.height() - weekdayHeight - 2, -4, 0), Qt::AlignHCenter | Qt::AlignTop, weekday);
    dateBoxView.draw(painter, box);

    const QFont lineFont = summaryFont(font);
    painter.setFont(lineFont);
    const QString elided = laidOutSummary.isNull() ? summaryLines(summary, lineFont, text.size()) : laidOutSummary;
    painter.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, elided);
    painter.restore();
}
