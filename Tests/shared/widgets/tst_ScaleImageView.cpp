// SPDX-License-Identifier: MIT
#include "shared/widgets/CountView.h"
#include "shared/widgets/ScaleImageView.h"
#include "shared/widgets/VibrantBackgroundView.h"
#include "support/WidgetPixels.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace {

// A picture in three bands along its longer side: red, a green middle half, blue.
QPixmap banded(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::green);
    QPainter painter(&image);
    if (size.width() > size.height()) {
        painter.fillRect(0, 0, size.width() / 4, size.height(), Qt::red);
        painter.fillRect(size.width() * 3 / 4, 0, size.width() / 4, size.height(), Qt::blue);
    } else {
        painter.fillRect(0, 0, size.width(), size.height() / 4, Qt::red);
        painter.fillRect(0, size.height() * 3 / 4, size.width(), size.height() / 4, Qt::blue);
    }
    return QPixmap::fromImage(image);
}

}

class tst_ScaleImageView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The centred part of the picture with the view's proportions.
    void crop_data()
    {
        QTest::addColumn<QSizeF>("picture");
        QTest::addColumn<QSizeF>("view");
        QTest::addColumn<QRectF>("crop");
        QTest::newRow("wide") << QSizeF(400, 200) << QSizeF(100, 100) << QRectF(100, 0, 200, 200);
        QTest::newRow("tall") << QSizeF(200, 400) << QSizeF(100, 100) << QRectF(0, 100, 200, 200);
        QTest::newRow("same proportions") << QSizeF(300, 150) << QSizeF(100, 50) << QRectF(0, 0, 300, 150);
        QTest::newRow("resized view") << QSizeF(400, 400) << QSizeF(200, 100) << QRectF(0, 100, 400, 200);
        QTest::newRow("empty view") << QSizeF(400, 400) << QSizeF(0, 100) << QRectF();
        QTest::newRow("empty picture") << QSizeF(400, 0) << QSizeF(100, 100) << QRectF();
    }
    void crop()
    {
        QFETCH(QSizeF, picture);
        QFETCH(QSizeF, view);
        QFETCH(QRectF, crop);
        QCOMPARE(ScaleImageView::cropRect(picture, view), crop);
    }

    // On screen only the green middle shows, also after a resize with no new picture; no picture, nothing.
    void showsTheMiddle_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("view");
        QTest::newRow("400 x 200 in 100 x 100") << QSize(400, 200) << QSize(100, 100);
        QTest::newRow("200 x 400 in 100 x 100") << QSize(200, 400) << QSize(100, 100);
        QTest::newRow("400 x 400 in 200 x 100") << QSize(400, 400) << QSize(200, 100);
    }
    void showsTheMiddle()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, view);
        ScaleImageView imageView;
        imageView.resize(100, 100);
        imageView.setImage(banded(picture));
        imageView.resize(view);
        const QImage image = TestSupport::paintedPixels(&imageView);
        for (const QPoint &point :
            { QPoint(1, 1), QPoint(view.width() - 2, view.height() - 2), QPoint(view.width() / 2, view.height() / 2) })
            QCOMPARE(image.pixelColor(point), QColor(Qt::green));

        imageView.setImage(QPixmap());
        QCOMPARE(qAlpha(TestSupport::paintedPixels(&imageView).pixel(50, 50)), 0);
    }

    // A white box with rounded corners and a thin grey outline half a pixel in.
    void countViewOutline()
    {
        CountView view;
        view.resize(40, 20);
        const QImage image = TestSupport::paintedPixels(&view);
        QCOMPARE(image.pixelColor(20, 10), QColor(Qt::white));
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        // The outline's pixels on the top edge are grey 0.7 over the white fill.
        const QColor edge = image.pixelColor(20, 0);
        QVERIFY(edge.alpha() > 0);
        QVERIFY(edge.red() < 255 && edge.red() >= 178);
        QCOMPARE(edge.red(), edge.blue());
    }

    // Dark from the start; the light appearance fills lighter, still translucent.
    void vibrantAppearance()
    {
        VibrantBackgroundView view;
        view.resize(20, 20);
        QCOMPARE(view.appearanceType(), VibrantBackgroundView::AppearanceType::Dark);
        const QColor dark = TestSupport::paintedPixels(&view).pixelColor(10, 10);
        view.setAppearanceType(VibrantBackgroundView::AppearanceType::Light);
        const QColor light = TestSupport::paintedPixels(&view).pixelColor(10, 10);
        QVERIFY(dark.alpha() > 0 && dark.alpha() < 255);
        QVERIFY(light.alpha() > 0 && light.alpha() < 255);
        QVERIFY(light.lightness() > dark.lightness());
    }
};

QTEST_MAIN(tst_ScaleImageView)
#include "tst_ScaleImageView.moc"
