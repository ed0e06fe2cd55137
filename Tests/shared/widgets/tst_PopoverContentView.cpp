// SPDX-License-Identifier: MIT
#include "platform/widgets/Popover.h"
#include "shared/StandardColors.h"
#include "shared/widgets/PopoverBackgroundView.h"
#include "shared/widgets/PopoverContentView.h"

#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

struct Host
{
    QWidget window;
    QToolButton *anchor = new QToolButton(&window);

    Host()
    {
        window.setGeometry(100, 100, 300, 200);
        anchor->setGeometry(40, 40, 30, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
};

PopoverContentView *contentView(const QSize &size)
{
    auto *view = new PopoverContentView;
    view->setMinimumSize(size);
    return view;
}

QRgb pixel(QWidget *widget, const QPoint &point)
{
    return widget->grab().toImage().pixel(point);
}

// A point inside the arrow of a popover that opened below its anchor.
QPoint inArrow(const Popover &popover, const QWidget *anchor)
{
    const QPoint tip = anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height()));
    return popover.mapFromGlobal(tip) + QPoint(0, Popover::arrowLength - 2);
}

}

class tst_PopoverContentView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // In a popover the background lies behind everything, covers the frame and fills body and arrow in
    // grey 0.13; a colour given once it is there repaints all of it at once.
    void fillsThePopover()
    {
        Host host;
        Popover popover(&host.window);
        PopoverContentView *view = contentView(QSize(120, 80));
        popover.setContentWidget(view);
        PopoverBackgroundView *background = view->backgroundView();
        QVERIFY(background);
        QCOMPARE(background->parentWidget(), &popover);
        QCOMPARE(popover.findChildren<QWidget *>(Qt::FindDirectChildrenOnly).first(), background);

        popover.showRelativeTo(host.anchor->rect(), host.anchor, Popover::Edge::Below);
        QCOMPARE(background->geometry(), popover.rect());
        const QRgb gray13 = StandardColors::gray13().rgb();
        QCOMPARE(pixel(&popover, inArrow(popover, host.anchor)), gray13);
        QCOMPARE(pixel(&popover, popover.bodyRect().center()), gray13);
        QCOMPARE(pixel(&popover, popover.bodyRect().topLeft() + QPoint(3, 3)), gray13);

        view->specifyBackgroundColor(StandardColors::gray90());
        const QRgb gray90 = StandardColors::gray90().rgb();
        QCOMPARE(pixel(&popover, inArrow(popover, host.anchor)), gray90);
        QCOMPARE(pixel(&popover, popover.bodyRect().center()), gray90);

        // A larger content resizes the frame, and the background with it.
        view->setMinimumSize(200, 150);
        QTRY_COMPARE(popover.bodyRect().size(), QSize(200, 150));
        QCOMPARE(background->geometry(), popover.rect());
    }

    // A colour given before the view is in a window is not kept.
    void colourBeforeAWindowIsLost()
    {
        Host host;
        PopoverContentView *view = contentView(QSize(120, 80));
        view->specifyBackgroundColor(Qt::red);
        QVERIFY(!view->backgroundView());
        Popover popover(&host.window);
        popover.setContentWidget(view);
        popover.showRelativeTo(host.anchor->rect(), host.anchor, Popover::Edge::Below);
        QCOMPARE(pixel(&popover, popover.bodyRect().center()), StandardColors::gray13().rgb());
    }

    // Only the first window gets a background; moving on leaves it where it was.
    void insertsOnce()
    {
        Host host;
        Popover first(&host.window);
        Popover second(&host.window);
        PopoverContentView *view = contentView(QSize(120, 80));
        first.setContentWidget(view);
        PopoverBackgroundView *background = view->backgroundView();
        view->setParent(nullptr);
        second.setContentWidget(view);
        second.showRelativeTo(host.anchor->rect(), host.anchor, Popover::Edge::Below);
        QCOMPARE(view->backgroundView(), background);
        QCOMPARE(background->parentWidget(), &first);
        QVERIFY(second.findChildren<PopoverBackgroundView *>().isEmpty());
    }

    // Made inside an ordinary window, the background fills that window's whole bounds before it shows.
    void outsideAPopover()
    {
        QWidget window;
        window.resize(200, 100);
        auto *view = new PopoverContentView(&window);
        view->setGeometry(50, 25, 100, 50);
        QVERIFY(view->backgroundView());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(view->backgroundView()->geometry(), window.rect());
        QCOMPARE(pixel(&window, QPoint(1, 1)), StandardColors::gray13().rgb());
        window.resize(300, 150);
        QTRY_COMPARE(view->backgroundView()->geometry(), QRect(0, 0, 300, 150));

        // A view that is a window of its own has no frame to put a background in.
        PopoverContentView alone;
        alone.show();
        QVERIFY(!alone.backgroundView());
    }
};

QTEST_MAIN(tst_PopoverContentView)
#include "tst_PopoverContentView.moc"
