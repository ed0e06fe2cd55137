// SPDX-License-Identifier: MIT
#include "shared/widgets/AnimatedIconView.h"
#include "support/WidgetPixels.h"

#include <QAbstractAnimation>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>

namespace {

// Plain images: a red day 200 wide (so one unit is one pixel and the circle's radius 80), a blue night,
// a yellow sun and a white moon 20 wide.
struct Images
{
    // Holds the PNG files; QTemporaryDir removes the directory and its files when it is destroyed.
    QTemporaryDir directory;

    // By default all four images are written; passing a subset produces a directory with missing
    // images.
    explicit Images(const QStringList &names = { "DayBackground", "NightBackground", "DaySun", "NightMoon" })
    {
        const QMap<QString, std::pair<QSize, QColor>> all {
            { QStringLiteral("DayBackground"), { QSize(200, 200), Qt::red } },
            { QStringLiteral("NightBackground"), { QSize(200, 200), Qt::blue } },
            { QStringLiteral("DaySun"), { QSize(20, 20), Qt::yellow } },
            { QStringLiteral("NightMoon"), { QSize(20, 20), Qt::white } },
        };
        for (const QString &name : names) {
            QImage image(all[name].first, QImage::Format_RGB32);
            image.fill(all[name].second);
            image.save(directory.filePath(name + QStringLiteral(".png")));
        }
    }
};

// Moves the animation to the given time, in milliseconds (2.0 s becomes 2000), and reads one pixel
// of the painted widget.
QColor pixelAt(AnimatedIconView &view, double seconds, const QPointF &point)
{
    view.animation()->setCurrentTime(qRound(seconds * 1000));
    return TestSupport::paintedPixels(&view).pixelColor(point.toPoint());
}

bool near(const QColor &a, const QColor &b)
{
    // Allows 2 per channel so that blending and rounding do not fail an exact comparison.
    return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2 && qAbs(a.blue() - b.blue()) <= 2;
}

}

class tst_AnimatedIconView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The body goes clockwise from the top; the picture is day, dusk on the right, night, dawn on the left.
    void atSetTimes_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QPointF>("body");
        QTest::addColumn<QColor>("bodyColour");
        QTest::addColumn<QColor>("background");
        // At the midpoint of a transition the colours are half-blended. Red and blue give (128, 0,
        // 128); the yellow sun and white moon give (255, 255, 128).
        const QColor dusk(128, 0, 128);
        const QColor twilightBody(255, 255, 128);
        // The centre is (100, 100) and the radius 80, so at 0 s the body is at the top, (100, 20).
        QTest::newRow("0 s: top, day") << 0.0 << QPointF(100, 20) << QColor(Qt::yellow) << QColor(Qt::red);
        QTest::newRow("2 s: right, dusk") << 2.0 << QPointF(180, 100) << twilightBody << dusk;
        QTest::newRow("4 s: bottom, night") << 4.0 << QPointF(100, 180) << QColor(Qt::white) << QColor(Qt::blue);
        QTest::newRow("6 s: left, dawn") << 6.0 << QPointF(20, 100) << twilightBody << dusk;
        // 7 s of an 8 s loop is 315° clockwise from the top. That gives 100 − 80 × sin 45° ≈ 43.4
        // for both x and y.
        QTest::newRow("7 s: day again") << 7.0 << QPointF(43.4, 43.4) << QColor(Qt::yellow) << QColor(Qt::red);
    }
    void atSetTimes()
    {
        QFETCH(double, seconds);
        QFETCH(QPointF, body);
        QFETCH(QColor, bodyColour);
        QFETCH(QColor, background);
        Images images;
        AnimatedIconView view(images.directory.path());
        view.resize(200, 200);
        view.show();
        QVERIFY(view.hasImages());
        // Pausing means each painted frame depends only on the time set in pixelAt.
        view.animation()->pause();
        const QPointF centre = view.bodyCentre(seconds);
        // The position may be off by up to 1.5 px to allow for rounding.
        QVERIFY2(QLineF(centre, body).length() < 1.5,
            qPrintable(QStringLiteral("body at %1, %2").arg(centre.x()).arg(centre.y())));
        const QColor bodyPixel = pixelAt(view, seconds, body);
        QVERIFY2(near(bodyPixel, bodyColour), qPrintable(bodyPixel.name()));
        const QColor backgroundPixel = pixelAt(view, seconds, QPointF(100, 100));
        QVERIFY2(near(backgroundPixel, background), qPrintable(backgroundPixel.name()));
    }

    // Day 0–1.5 s, dusk to 2.5 s, night to 5.5 s, dawn to 6.5 s, day to 8 s.
    void phases()
    {
        // The arguments are time, a day length of 8 s and a transition of 1 s. At 2 s, halfway
        // through the dusk from 1.5 to 2.5 s, nightness is 0.5.
        const QList<std::pair<double, double>> cases { { 0, 0 }, { 1.5, 0 }, { 2, 0.5 }, { 2.5, 1 }, { 5.5, 1 },
            { 6, 0.5 }, { 6.5, 0 }, { 7.9, 0 } };
        for (const auto &[time, night] : cases)
            QCOMPARE(AnimatedIconView::nightness(time, 8.0, 1.0), night);
    }

    // The geometry stays that of the first size; hidden, the animation rests; a start begins it anew.
    void lifecycle()
    {
        Images images;
        AnimatedIconView view(images.directory.path());
        view.resize(200, 200);
        view.show();
        const QPointF top = view.bodyCentre(0);
        QCOMPARE(view.animation()->state(), QAbstractAnimation::Running);
        view.resize(400, 400);
        // After a resize to 400 × 400 the body's position still follows the first 200 × 200
        // geometry.
        QCOMPARE(view.bodyCentre(0), top);

        view.hide();
        QCOMPARE(view.animation()->state(), QAbstractAnimation::Paused);
        view.show();
        QCOMPARE(view.animation()->state(), QAbstractAnimation::Running);

        view.setDayLength(4.0);
        // The animation is moved to 3000 ms before the restart, so the check below can show the
        // time went back near zero.
        view.animation()->setCurrentTime(3000);
        view.startAnimation();
        // Restarting keeps a single animation child, with the new 4 s length, instead of adding
        // another.
        QCOMPARE(view.findChildren<QVariantAnimation *>().size(), 1);
        QCOMPARE(view.animation()->duration(), 4000);
        QVERIFY(view.animation()->currentTime() < 1000);
    }

    // One missing image leaves the view empty; the program's own four are there.
    void images()
    {
        Images three({ "DayBackground", "NightBackground", "DaySun" });
        QWidget window;
        // Only three images exist, so the view should load nothing and create no animation.
        auto *view = new AnimatedIconView(three.directory.path(), &window);
        view->resize(200, 200);
        window.show();
        QVERIFY(!view->hasImages());
        QVERIFY(!view->animation());
        // Alpha 0 where the sun would be at the top shows that nothing is painted.
        QCOMPARE(qAlpha(TestSupport::paintedPixels(view).pixel(100, 20)), 0);

        // A view built without a directory uses the program's own images.
        AnimatedIconView shipped;
        QVERIFY(shipped.hasImages());
    }
};

QTEST_MAIN(tst_AnimatedIconView)
#include "tst_AnimatedIconView.moc"
