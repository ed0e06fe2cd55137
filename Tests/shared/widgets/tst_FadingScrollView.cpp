// SPDX-License-Identifier: MIT
#include "shared/widgets/FadingScrollView.h"
#include "shared/widgets/TransparentScroller.h"
#include "support/WidgetPixels.h"

#include <QAbstractScrollArea>
#include <QSignalSpy>
#include <QTest>

namespace {

using Band = FadingScrollView::Band;

// A fading view over a scroll area whose bar says: content 500 pixels high, 200 visible.
struct Fixture
{
    QWidget window;
    FadingScrollView *view = new FadingScrollView(&window);
    QAbstractScrollArea *area = new QAbstractScrollArea;
    QScrollBar *bar = area->verticalScrollBar();

    explicit Fixture(double duration = 0)
    {
        view->setTopShadowAnimationDuration(duration);
        view->setBottomShadowAnimationDuration(duration);
        view->setGeometry(0, 0, 150, 200);
        view->setScrollArea(area);
        window.resize(150, 200);
        window.show();
        bar->setRange(0, 300);
        bar->setPageStep(200);
    }
    void scrollTo(int offset) { bar->setValue(offset); }
};

}

class tst_FadingScrollView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The top band shows once scrolled by more than a pixel; the bottom one while content lies below.
    void bands_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("top");
        QTest::addColumn<bool>("bottom");
        QTest::newRow("0") << 0 << false << true;
        QTest::newRow("1") << 1 << false << true;
        QTest::newRow("2") << 2 << true << true;
        QTest::newRow("299") << 299 << true << true;
        QTest::newRow("300") << 300 << true << false;
    }
    void bands()
    {
        QFETCH(int, offset);
        QFETCH(bool, top);
        QFETCH(bool, bottom);
        Fixture fixture;
        fixture.view->setTopFadeColor(Qt::red);
        fixture.view->setBottomFadeColor(Qt::blue);
        fixture.scrollTo(offset);
        QCOMPARE(fixture.view->isBandWanted(Band::Top), top);
        QCOMPARE(fixture.view->isBandWanted(Band::Bottom), bottom);
        QCOMPARE(fixture.view->band(Band::Top)->isVisible(), top);
        QCOMPARE(fixture.view->band(Band::Bottom)->isVisible(), bottom);
    }

    // Each band is its colour at the view's edge, fading to nothing inwards, across the whole width.
    void bandPixels()
    {
        Fixture fixture;
        fixture.view->setTopFadeColor(Qt::red);
        fixture.view->setBottomFadeColor(Qt::blue);
        fixture.scrollTo(150);
        QCOMPARE(fixture.view->band(Band::Top)->geometry(), QRect(0, 0, 150, 10));
        QCOMPARE(fixture.view->band(Band::Bottom)->geometry(), QRect(0, 190, 150, 10));
        const QImage top = fixture.view->band(Band::Top)->grab().toImage();
        const QImage bottom = fixture.view->band(Band::Bottom)->grab().toImage();
        QVERIFY(qAlpha(top.pixel(149, 0)) > 200 && qRed(top.pixel(149, 0)) > 200);
        QVERIFY(qAlpha(top.pixel(0, 9)) < 40);
        QVERIFY(qAlpha(bottom.pixel(0, 9)) > 200 && qBlue(bottom.pixel(0, 9)) > 200);
        QVERIFY(qAlpha(bottom.pixel(149, 0)) < 40);
        // The bands let the mouse through to the list below.
        QCOMPARE(fixture.window.childAt(75, 5), fixture.area->viewport());

        // A resize moves them along the new edges.
        fixture.view->resize(120, 180);
        QCOMPARE(fixture.view->band(Band::Bottom)->geometry(), QRect(0, 170, 120, 10));
    }

    // Without colours there are no bands at any offset.
    void noColoursNoBands()
    {
        Fixture fixture;
        for (const int offset : { 0, 150, 300 }) {
            fixture.scrollTo(offset);
            QVERIFY(!fixture.view->band(Band::Top));
            QVERIFY(!fixture.view->band(Band::Bottom));
        }
    }

    // Bands fade in and out; one wanted again while fading out fades back in; one never shown never fades.
    void fades()
    {
        Fixture fixture(0.15);
        fixture.view->setTopFadeColor(Qt::red);
        QWidget *top = fixture.view->band(Band::Top);
        QVERIFY(!top->isVisible());
        fixture.scrollTo(0);
        QVERIFY(!top->isVisible());

        fixture.scrollTo(100);
        QVERIFY(top->isVisible());
        // Faded in: the top row is the colour at full strength but for the gradient's first step.
        QTRY_VERIFY(qAlpha(TestSupport::paintedPixels(top).pixel(5, 0)) > 230);

        fixture.scrollTo(0);
        QVERIFY(top->isVisible());
        QVERIFY(!fixture.view->isBandWanted(Band::Top));
        fixture.scrollTo(50);
        QVERIFY(fixture.view->isBandWanted(Band::Top));
        QTest::qWait(300);
        QVERIFY(top->isVisible());

        fixture.scrollTo(0);
        QTRY_VERIFY(!top->isVisible());

        // Cleared while scrolled down: gone at once, back at the next scroll.
        fixture.scrollTo(100);
        fixture.view->clearShadows();
        QVERIFY(!top->isVisible());
        fixture.scrollTo(101);
        QVERIFY(top->isVisible());
    }

    // The capsule knob: 8 pixels wide with round ends, dark grey, on a clear track.
    void transparentScroller()
    {
        TransparentScroller scroller;
        scroller.setRange(0, 100);
        scroller.setPageStep(100);
        scroller.resize(11, 200);
        const QRect knob = scroller.knobRect();
        QVERIFY(knob.height() > 16);
        const QImage image = TestSupport::paintedPixels(&scroller);
        const int middle = knob.x() + knob.width() / 2;
        QCOMPARE(image.pixelColor(middle, knob.center().y()), QColor(85, 85, 85));
        QCOMPARE(image.pixelColor(middle - 3, knob.center().y()), QColor(85, 85, 85));
        QCOMPARE(qAlpha(image.pixel(middle - 5, knob.center().y())), 0);
        // Round ends: the knob's corner is clear, its end's middle is not.
        QCOMPARE(qAlpha(image.pixel(middle - 4, knob.y())), 0);
        QVERIFY(qAlpha(image.pixel(middle, knob.y() + 1)) > 0);
        if (knob.bottom() + 3 < scroller.height())
            QCOMPARE(qAlpha(image.pixel(middle, knob.bottom() + 3)), 0);
    }
};

QTEST_MAIN(tst_FadingScrollView)
#include "tst_FadingScrollView.moc"
