// SPDX-License-Identifier: MIT
#include "list/ListTableCellView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

class tst_ListTableCellView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // However large the text, a summary too long for its row is drawn inside the row's summary box, and its
    // last drawn line ends with an ellipsis.
    void longSummaryEndsWithEllipsis_data()
    {
        // One row per cell kind and point size: 3 kinds and 25 sizes from 8 to 20 in half-point
        // steps, 75 rows; halves are exact in binary, so the loop ends on 20 exactly.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("rowHeight");
        QTest::addColumn<qreal>("pointSize");
        const struct
        {
            const char *kind;
            // The row height of that kind, the same heights rowHeights expects for the small,
            // medium and large cells.
            int height;
        } kinds[] = { { "SmallNoteCell", 60 }, { "MediumNoteCell", 70 }, { "LargeNoteCell", 90 } };
        for (const auto &kind : kinds) {
            for (qreal size = 8; size <= 20; size += 0.5)
                QTest::addRow("%s %gpt", kind.kind, size) << QString::fromLatin1(kind.kind) << kind.height << size;
        }
    }
    void longSummaryEndsWithEllipsis()
    {
        QFETCH(QString, kind);
        QFETCH(int, rowHeight);
        QFETCH(qreal, pointSize);
        const QString summary = QStringLiteral(
            "The morning walk by the river was colder than expected and the fog stayed until noon, so we took "
            "the long way home past the old mill and the bakery that still sells rye bread on Sundays, and then "
            "we talked about the summer plans for a long while");
        ListTableCellView cell;
        cell.identifier = kind;
        QFont font = QApplication::font();
        font.setPointSizeF(pointSize);
        const QFont summaryFont = cell.summaryFont(font);
        // The summary box inside a 300-pixel-wide row of the kind's height.
        const QRect box = cell.summaryRect(QRect(0, 0, 300, rowHeight));
        const QString lines = ListTableCellView::summaryLines(summary, summaryFont, box.size());
        QVERIFY2(lines.endsWith(QChar(0x2026)), qPrintable(lines));

        // Larger than any row, so drawing never runs off the image.
        QImage image(400, 200, QImage::Format_ARGB32);
        QPainter painter(&image);
        painter.setFont(summaryFont);
        QRect drawn;
        // TextDontClip lets drawText report the full extent of the text in drawn, so lines
        // overflowing the box show as a rectangle the box does not contain.
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, lines, &drawn);
        QVERIFY2(box.contains(drawn),
            qPrintable(QStringLiteral("%1 drawn in %2x%3 of %4x%5")
                           .arg(lines)
                           .arg(drawn.width())
                           .arg(drawn.height())
                           .arg(box.width())
                           .arg(box.height())));
    }
};

QTEST_MAIN(tst_ListTableCellView)
#include "tst_ListTableCellView.moc"
