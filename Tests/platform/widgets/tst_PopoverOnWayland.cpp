// SPDX-License-Identifier: MIT
// Popovers under a real Wayland compositor (weston): what lies outside the outline is see-through,
// and a popover keeps to the room of its host's window, its content scrolling where that is short.
#include "platform/widgets/Popover.h"

#include "support/WestonDesktop.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

using Edge = Popover::Edge;

// Colours that neither the compositor nor Qt's window decorations paint.
const QColor HostColor(255, 0, 255);
const QColor BodyColor(0, 255, 0);

// How many screenshots a test takes at the most while the compositor has not shown what it waits for.
constexpr int ScreenshotTries = 100;

// A window of one colour with a widget to anchor at.
struct Host
{
    QWidget window;
    QWidget *anchor = new QWidget(&window);

    Host(const QSize &size, const QRect &anchorRect)
    {
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, HostColor);
        window.setPalette(palette);
        window.resize(size);
        anchor->setGeometry(anchorRect);
        window.show();
    }
    QRect frameOnScreen() const { return { window.mapToGlobal(QPoint(0, 0)), window.size() }; }
};

// The rectangle of the pixels of exactly that colour; empty when there is none.
QRect boundsOf(const QImage &image, const QColor &colour)
{
    const QRgb wanted = colour.rgb();
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] | 0xff000000) == wanted)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

}

class tst_PopoverOnWayland : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { LARKWAY_VERIFY_WESTON_DESKTOP(); }

    // The compositor shows the popover's body and arrow, and through every other pixel of its window
    // what lies behind it: no band of the window's background on the arrow's side, no square corners.
    void outsideTheOutlineIsSeeThrough()
    {
        Host host(QSize(500, 400), QRect(230, 40, 40, 20));
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        Popover popover(&host.window);
        popover.setBackgroundColor(BodyColor);
        auto *content = new QWidget;
        content->setMinimumSize(200, 120);
        popover.setContentWidget(content);
        popover.showRelativeTo(host.anchor->rect(), host.anchor, Edge::Below);
        QVERIFY(QTest::qWaitForWindowExposed(&popover));
        QCOMPARE(popover.edge(), Edge::Below);
        const QSize size = popover.size();

        // Found by its body's colour; what the popover painted reaches from there to the outline, where
        // its edges blend with what lies behind.
        QImage shot;
        QRect body;
        for (int tries = 0; tries < ScreenshotTries && body.height() < size.height() / 2; ++tries) {
            shot = m_desktop.screenshot();
            QVERIFY(!shot.isNull());
            body = boundsOf(shot, BodyColor);
        }
        QVERIFY2(body.height() >= size.height() / 2, "the popover is not on the screen");
        const auto behind = [&shot](const QPoint &at) {
            const QColor colour = shot.pixelColor(at);
            return colour == TestSupport::WestonDesktop::backgroundColor || colour == HostColor;
        };
        QRect painted;
        const QRect around = body.adjusted(-4, -Popover::arrowLength - 4, 4, 4) & shot.rect();
        for (int y = around.top(); y <= around.bottom(); ++y) {
            for (int x = around.left(); x <= around.right(); ++x) {
                if (!behind(QPoint(x, y)))
                    painted |= QRect(x, y, 1, 1);
            }
        }
        QVERIFY2(qAbs(painted.width() - size.width()) <= 1,
            qPrintable(QStringLiteral("painted %1 wide, the popover %2").arg(painted.width()).arg(size.width())));
        const QPoint origin(painted.left(), painted.bottom() + 1 - size.height());
        const auto shows = [&](int x, int y) {
            return qPrintable(QStringLiteral("%1,%2 of the popover shows %3")
                                  .arg(x)
                                  .arg(y)
                                  .arg(shot.pixelColor(origin + QPoint(x, y)).name()));
        };
        // The arrow's side but the arrow, with a margin for its slanted edges.
        const int arrowAt = popover.mapFromGlobal(host.anchor->mapToGlobal(host.anchor->rect().center())).x();
        for (int y = 0; y < Popover::arrowLength - 1; ++y) {
            for (int x = 0; x < size.width(); ++x) {
                if (qAbs(x - arrowAt) > Popover::arrowWidth)
                    QVERIFY2(behind(origin + QPoint(x, y)), shows(x, y));
            }
        }
        // The body's rounded corners.
        for (const QPoint corner : { QPoint(0, Popover::arrowLength), QPoint(size.width() - 1, Popover::arrowLength),
                 QPoint(0, size.height() - 1), QPoint(size.width() - 1, size.height() - 1) })
            QVERIFY2(behind(origin + corner), shows(corner.x(), corner.y()));
        QCOMPARE(shot.pixelColor(origin + popover.bodyRect().center()), BodyColor);
    }

    // The compositor places the popover relative to its host's window, and nothing tells where that
    // window is on the screen: the popover keeps within it, on the edge with the more room, and a
    // content taller or wider than that room scrolls, a control at its far end coming into view with
    // Tab.
    void keepsToItsHostsWindow_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<Edge>("preferred");
        QTest::addColumn<Edge>("edge");
        QTest::addColumn<QSize>("content");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("low in the window")
            << QRect(180, 250, 40, 20) << Edge::Below << Edge::Above << QSize(260, 500) << true;
        QTest::newRow("high in the window")
            << QRect(180, 20, 40, 20) << Edge::Above << Edge::Below << QSize(260, 500) << true;
        QTest::newRow("wider than the window")
            << QRect(180, 20, 40, 20) << Edge::Below << Edge::Below << QSize(600, 100) << true;
        QTest::newRow("fits") << QRect(180, 20, 40, 20) << Edge::Below << Edge::Below << QSize(200, 150) << false;
    }
    void keepsToItsHostsWindow()
    {
        QFETCH(QRect, anchor);
        QFETCH(Edge, preferred);
        QFETCH(Edge, edge);
        QFETCH(QSize, content);
        QFETCH(bool, scrolls);
        Host host(QSize(400, 300), anchor);
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        Popover popover(&host.window);
        auto *form = new QWidget;
        form->setMinimumSize(content);
        auto *layout = new QVBoxLayout(form);
        auto *first = new QLineEdit;
        auto *last = new QLineEdit;
        layout->addWidget(first);
        layout->addStretch();
        layout->addWidget(last);
        popover.setContentWidget(form);
        popover.showRelativeTo(host.anchor->rect(), host.anchor, preferred);
        QVERIFY(QTest::qWaitForWindowExposed(&popover));
        QCOMPARE(popover.edge(), edge);
        QVERIFY2(host.frameOnScreen().contains(popover.geometry()),
            qPrintable(QStringLiteral("%1,%2 %3x%4")
                           .arg(popover.x())
                           .arg(popover.y())
                           .arg(popover.width())
                           .arg(popover.height())));
        // The whole content is there to scroll to.
        QVERIFY(form->width() >= content.width() && form->height() >= content.height());
        auto *scroller = popover.findChild<QScrollArea *>();
        QVERIFY(scroller);
        QCOMPARE(scroller->verticalScrollBar()->isVisible() || scroller->horizontalScrollBar()->isVisible(), scrolls);
        if (content.height() <= 300)
            return;
        first->setFocus();
        QTRY_VERIFY(first->hasFocus());
        QTest::keyClick(first, Qt::Key_Tab);
        QVERIFY(last->hasFocus());
        const QRect shown(last->mapTo(scroller->viewport(), QPoint(0, 0)), last->size());
        QVERIFY(scroller->viewport()->rect().contains(shown));
    }

private:
    TestSupport::WestonDesktop &m_desktop = TestSupport::WestonDesktop::testDesktop();
};

LARKWAY_WESTON_TEST_MAIN(tst_PopoverOnWayland)

#include "tst_PopoverOnWayland.moc"
