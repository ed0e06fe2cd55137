// SPDX-License-Identifier: MIT
#include "shared/PlatformExtensions.h"

#include <QSignalSpy>
#include <QTest>

class tst_PlatformExtensions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The expected text is degrees, minutes and seconds with a hemisphere letter. Values are cut,
    // not rounded. NaN, infinite and out-of-range input gives empty text.
    void coordinates_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<QString>("text");
        // Latitude: 0.8584 × 60 = 51.504 gives 51', and 0.504 × 60 = 30.24 gives 30". Longitude:
        // 0.2945 × 60 = 17.67 gives 17', and 0.67 × 60 = 40.2 gives 40".
        QTest::newRow("Paris") << 48.8584 << 2.2945 << "48\u00b051'30\"N 2\u00b017'40\"E";
        QTest::newRow("Sydney") << -33.8568 << 151.2153 << "33\u00b051'24\"S 151\u00b012'55\"E";
        QTest::newRow("Quito") << -0.5 << -78.5 << "0\u00b030'0\"S 78\u00b030'0\"W";
        // 0.99999 × 60 = 59.9994 gives 59', and 0.9994 × 60 = 59.96 gives 59". Rounding would have
        // given 1°0'0".
        QTest::newRow("cut, not rounded") << -0.99999 << 0.99999 << "0\u00b059'59\"S 0\u00b059'59\"E";
        // 0.0001° is 0.36 arc-seconds, which cuts to zero. The row expects E even though the
        // longitude is negative.
        QTest::newRow("under one arc-second") << 0.0001 << -0.0001 << "0\u00b00'0\"N 0\u00b00'0\"E";
        QTest::newRow("extremes") << -90.0 << 180.0 << "90\u00b00'0\"S 180\u00b00'0\"E";
        QTest::newRow("not a number") << std::nan("") << 2.0 << "";
        QTest::newRow("infinite") << 1.0 << std::numeric_limits<double>::infinity() << "";
        QTest::newRow("out of range") << 1e300 << 2.0 << "";
    }
    // The QGeoCoordinate overload is checked only for rows whose values pass the finite and ±90
    // latitude test here.
    void coordinates()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QTEST(coordinateString(latitude, longitude), "text");
        if (std::isfinite(latitude) && std::abs(latitude) <= 90 && std::isfinite(longitude))
            QTEST(coordinateString(QGeoCoordinate(latitude, longitude)), "text");
    }

    // The Arabic (Egypt) locale has its own digits, but the expected text uses ASCII digits. The
    // default is set back to C afterwards for the later tests.
    void coordinatesIgnoreTheLocale()
    {
        QLocale::setDefault(QLocale(QStringLiteral("ar_EG")));
        QCOMPARE(coordinateString(1234.5, 2.0), QStringLiteral("1234\u00b030'0\"N 2\u00b00'0\"E"));
        QLocale::setDefault(QLocale::c());
    }

    // The glyph column is the colour the glyph's opaque pixels should take, alpha included.
    void tinting_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QColor>("glyph");
        QTest::newRow("opaque red") << QColor(255, 0, 0) << QColor(255, 0, 0, 255);
        QTest::newRow("half red") << QColor(255, 0, 0, 128) << QColor(255, 0, 0, 128);
    }
    // The glyph is a 4×2 black block at x 2–5, y 2–3, with a half-transparent pixel at (1, 2). The
    // tint keeps each pixel's coverage and replaces the colour.
    void tinting()
    {
        QFETCH(QColor, colour);
        QFETCH(QColor, glyph);
        // A black square glyph on a transparent image, with one half-transparent edge pixel.
        QImage image(8, 6, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        for (int y = 2; y < 4; ++y) {
            for (int x = 2; x < 6; ++x)
                image.setPixelColor(x, y, Qt::black);
        }
        image.setPixelColor(1, 2, QColor(0, 0, 0, 128));
        const QImage tinted = imageTintedWithColor(image, colour);
        QCOMPARE(tinted.size(), image.size());
        QCOMPARE(tinted.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(tinted.pixelColor(7, 5).alpha(), 0);
        const QColor inside = tinted.pixelColor(3, 3);
        // A tolerance of 1 allows for rounding of the alpha value.
        QVERIFY(std::abs(inside.alpha() - glyph.alpha()) <= 1);
        QCOMPARE(inside.red(), 255);
        QCOMPARE(inside.green(), 0);
        QCOMPARE(inside.blue(), 0);
        // The edge keeps its shape: half of the glyph's opacity.
        QVERIFY(std::abs(tinted.pixelColor(1, 2).alpha() - glyph.alpha() / 2) <= 2);
        // A null image gives a null result.
        QVERIFY(imageTintedWithColor(QImage(), colour).isNull());
    }

    // An image already read as a bitmap comes back with the same cacheKey, so it shares its data
    // rather than being converted. A null image gives nullopt.
    void bitmapOfABitmapIsItself()
    {
        QTemporaryDir dir;
        QImage source(4, 4, QImage::Format_ARGB32);
        source.fill(Qt::blue);
        const QString path = dir.filePath("thumb.png");
        QVERIFY(source.save(path));
        const QImage read(path);
        const std::optional<QImage> bitmap = forcedBitmapImageRep(read);
        QVERIFY(bitmap);
        QCOMPARE(bitmap->cacheKey(), read.cacheKey());
        QCOMPARE(forcedBitmapImageRep(QImage()), std::nullopt);
        // A monochrome image becomes one that can be drawn into.
        QImage mono(4, 4, QImage::Format_Mono);
        mono.fill(1);
        const std::optional<QImage> converted = forcedBitmapImageRep(mono);
        QVERIFY(converted);
        QCOMPARE(converted->format(), QImage::Format_RGB32);
        QCOMPARE(converted->pixelColor(0, 0), mono.pixelColor(0, 0));
    }

    // With radius 10, the points half a unit inside the two corners at y = 70 fall outside the
    // path. The corners at y = 20 and points along the edges stay inside, and the bounding
    // rectangle is unchanged.
    void roundedTopCorners()
    {
        const QRectF rect(10, 20, 100, 50);
        const QPainterPath path = bezierPathWithTopRoundedRectCornerRadius(rect, 10);
        QCOMPARE(path.boundingRect(), rect);
        // The corners at the larger y are cut; the others are square.
        QVERIFY(!path.contains(QPointF(10.5, 69.5)));
        QVERIFY(!path.contains(QPointF(109.5, 69.5)));
        QVERIFY(path.contains(QPointF(10.5, 20.5)));
        QVERIFY(path.contains(QPointF(109.5, 20.5)));
        QVERIFY(path.contains(QPointF(60, 69.5)));
        QVERIFY(path.contains(QPointF(10.5, 60)));
    }
};

QTEST_MAIN(tst_PlatformExtensions)
#include "tst_PlatformExtensions.moc"
