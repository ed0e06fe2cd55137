// SPDX-License-Identifier: MIT
#include "shared/widgets/FlexibleBackgroundView.h"
#include "support/WidgetPixels.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The rows of a grabbed 100 × 30 view whose middle pixel is opaque.
QList<int> paintedRows(FlexibleBackgroundView &view)
{
    // Grabs the painted view and walks column 50 from top to bottom, keeping a row only when that
    // pixel is fully opaque, so the faint edges of a line that straddles two rows are not counted.
    const QImage image = TestSupport::paintedPixels(&view);
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        if (qAlpha(image.pixel(50, y)) == 255)
            rows << y;
    }
    return rows;
}

}

class tst_FlexibleBackgroundView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Lines lie half their width inside their edge, moved in by an offset between 0 and the height.
    void hairlines_data()
    {
        // Widths and offsets are qreal columns, so each data row must stream doubles such as 0.0
        // and not ints, or the column types will not match.
        QTest::addColumn<qreal>("topWidth");
        QTest::addColumn<qreal>("topOffset");
        QTest::addColumn<qreal>("bottomWidth");
        QTest::addColumn<qreal>("bottomOffset");
        QTest::addColumn<QList<int>>("rows");
        QTest::newRow("none") << 0.0 << 0.0 << 0.0 << 0.0 << QList<int> {};
        QTest::newRow("top 1") << 1.0 << 0.0 << 0.0 << 0.0 << QList<int> { 0 };
        QTest::newRow("top 1, offset 5") << 1.0 << 5.0 << 0.0 << 0.0 << QList<int> { 5 };
        // An offset of the full height, like the negative offset below, leaves the line at its
        // edge, as the expected row 0 shows.
        QTest::newRow("top 1, offset the height") << 1.0 << 30.0 << 0.0 << 0.0 << QList<int> { 0 };
        QTest::newRow("top 1, offset -2") << 1.0 << -2.0 << 0.0 << 0.0 << QList<int> { 0 };
        // A 2-pixel bottom line lies wholly inside the bottom edge of the 30-pixel view and fills
        // rows 28 and 29; an offset of 4 lifts it to rows 24 and 25.
        QTest::newRow("bottom 2") << 0.0 << 0.0 << 2.0 << 0.0 << QList<int> { 28, 29 };
        QTest::newRow("bottom 2, offset 4") << 0.0 << 0.0 << 2.0 << 4.0 << QList<int> { 24, 25 };
        QTest::newRow("top 1, bottom 3") << 1.0 << 0.0 << 3.0 << 0.0 << QList<int> { 0, 27, 28, 29 };
        // Negative widths paint no line at all, the same as zero widths.
        QTest::newRow("negative widths") << -1.0 << 0.0 << -3.0 << 0.0 << QList<int> {};
    }
    void hairlines()
    {
        QFETCH(qreal, topWidth);
        QFETCH(qreal, topOffset);
        QFETCH(qreal, bottomWidth);
        QFETCH(qreal, bottomOffset);
        QFETCH(QList<int>, rows);
        FlexibleBackgroundView view;
        view.resize(100, 30);
        view.setTopLineWidth(topWidth);
        view.setTopLineOffset(topOffset);
        view.setTopLineColor(Qt::red);
        view.setBottomLineWidth(bottomWidth);
        view.setBottomLineOffset(bottomOffset);
        view.setBottomLineColor(Qt::blue);
        QCOMPARE(paintedRows(view), rows);
        // Across the whole width, in their own colours.
        const QImage image = TestSupport::paintedPixels(&view);
        // rows.first() is the top line's row only when a top line exists. With both lines, as in
        // "top 1, bottom 3", first() is 0 and last() is 29.
        if (topWidth > 0) {
            QCOMPARE(image.pixelColor(0, rows.first()), QColor(Qt::red));
            QCOMPARE(image.pixelColor(99, rows.first()), QColor(Qt::red));
        }
        if (bottomWidth > 0)
            QCOMPARE(image.pixelColor(99, rows.last()), QColor(Qt::blue));
    }

    // The fill shows only with some alpha; a fresh view paints nothing, and lines lie over the fill.
    void fill()
    {
        FlexibleBackgroundView view;
        view.resize(100, 30);
        // A fresh view reports the solid-colour appearance yet leaves its centre fully
        // transparent.
        QCOMPARE(view.appearanceType(), FlexibleBackgroundView::AppearanceType::SolidColor);
        QCOMPARE(qAlpha(TestSupport::paintedPixels(&view).pixel(50, 15)), 0);

        view.useSolidColorAppearanceWithColor(QColor(0, 0, 255, 128));
        QCOMPARE(view.solidColor(), QColor(0, 0, 255, 128));
        QImage image = TestSupport::paintedPixels(&view);
        // Alpha 128 at two opposite corners shows that the half-transparent fill covers the whole
        // rect.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 128);
        QCOMPARE(qAlpha(image.pixel(99, 29)), 128);

        view.useSolidColorAppearanceWithColor(Qt::white);
        view.setTopLineWidth(1);
        view.setTopLineColor(Qt::black);
        image = TestSupport::paintedPixels(&view);
        // Row 0 is black and row 1 is white, so the 1-pixel top line is painted after the white
        // fill and over it.
        QCOMPARE(image.pixelColor(50, 0), QColor(Qt::black));
        QCOMPARE(image.pixelColor(50, 1), QColor(Qt::white));
    }
};

QTEST_MAIN(tst_FlexibleBackgroundView)
#include "tst_FlexibleBackgroundView.moc"
