// SPDX-License-Identifier: MIT
#include "platform/widgets/Popover.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

using Edge = Popover::Edge;

// A window with a button to anchor at, and a second button beside it.
struct Host
{
    QWidget window;
    QToolButton *anchor = new QToolButton(&window);
    QPushButton *other = new QPushButton(QStringLiteral("Other"), &window);

    Host()
    {
        window.setGeometry(100, 100, 300, 200);
        anchor->setGeometry(40, 40, 30, 20);
        other->setGeometry(200, 150, 80, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
};

QWidget *content(const QSize &size)
{
    auto *widget = new QWidget;
    widget->setMinimumSize(size);
    return widget;
}

}

class tst_Popover : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // On an 800 × 600 screen, a 200 × 100 body hangs from the anchor on the preferred edge, or on the
    // opposite one when the preferred has no room, kept on the screen, its arrow at the anchor's centre.
    void placement_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QSize>("body");
        QTest::addColumn<Edge>("preferred");
        QTest::addColumn<Popover::Placement>("expected");
        const QSize body(200, 100);
        QTest::newRow("below") << QRect(100, 100, 20, 20) << body << Edge::Below
                               << Popover::Placement { QRect(10, 120, 200, 109), Edge::Below, 100 };
        QTest::newRow("below, flipped above") << QRect(100, 550, 20, 20) << body << Edge::Below
                                              << Popover::Placement { QRect(10, 441, 200, 109), Edge::Above, 100 };
        QTest::newRow("above") << QRect(100, 550, 20, 20) << body << Edge::Above
                               << Popover::Placement { QRect(10, 441, 200, 109), Edge::Above, 100 };
        QTest::newRow("above, flipped below") << QRect(100, 10, 20, 20) << body << Edge::Above
                                              << Popover::Placement { QRect(10, 30, 200, 109), Edge::Below, 100 };
        QTest::newRow("right") << QRect(100, 100, 20, 20) << body << Edge::Right
                               << Popover::Placement { QRect(120, 60, 209, 100), Edge::Right, 50 };
        QTest::newRow("right, flipped left") << QRect(700, 100, 20, 20) << body << Edge::Right
                                             << Popover::Placement { QRect(491, 60, 209, 100), Edge::Left, 50 };
        QTest::newRow("left, flipped right") << QRect(50, 100, 20, 20) << body << Edge::Left
                                             << Popover::Placement { QRect(70, 60, 209, 100), Edge::Right, 50 };
        // Pushed back onto the screen, the arrow still points at the anchor but stays off the corner.
        QTest::newRow("at the left edge") << QRect(0, 100, 20, 20) << body << Edge::Below
                                          << Popover::Placement { QRect(0, 120, 200, 109), Edge::Below, 15 };
        QTest::newRow("at the right edge") << QRect(770, 100, 20, 20) << body << Edge::Below
                                           << Popover::Placement { QRect(600, 120, 200, 109), Edge::Below, 180 };
        QTest::newRow("at the bottom, beside") << QRect(600, 570, 20, 20) << body << Edge::Left
                                               << Popover::Placement { QRect(391, 500, 209, 100), Edge::Left, 80 };
        // Room on neither side: the side with more, the body made to fit it (its content scrolls).
        QTest::newRow("no room") << QRect(100, 300, 20, 20) << QSize(200, 400) << Edge::Below
                                 << Popover::Placement { QRect(10, 0, 200, 300), Edge::Above, 100 };
        QTest::newRow("wider than the screen") << QRect(100, 100, 20, 20) << QSize(900, 100) << Edge::Below
                                               << Popover::Placement { QRect(0, 120, 800, 109), Edge::Below, 110 };
        QTest::newRow("no room beside") << QRect(380, 100, 40, 20) << QSize(400, 100) << Edge::Left
                                        << Popover::Placement { QRect(0, 60, 380, 100), Edge::Left, 50 };
    }
    void placement()
    {
        QFETCH(QRect, anchor);
        QFETCH(QSize, body);
        QFETCH(Edge, preferred);
        QFETCH(Popover::Placement, expected);
        const Popover::Placement placed = Popover::placement(anchor, body, preferred, QRect(0, 0, 800, 600));
        QCOMPARE(placed.frame, expected.frame);
        QCOMPARE(placed.edge, expected.edge);
        QCOMPARE(placed.arrowPosition, expected.arrowPosition);
    }

    // Shown, the arrow's tip touches the anchor, the content fills the body, and the mask cuts body and arrow.
    void showsAtTheAnchor_data()
    {
        QTest::addColumn<Edge>("edge");
        QTest::addColumn<QPoint>("tip");
        QTest::addColumn<QPoint>("beside");
        QTest::newRow("below") << Edge::Below << QPoint(155, 160) << QPoint(0, 0);
        QTest::newRow("right") << Edge::Right << QPoint(170, 150) << QPoint(0, 0);
    }
    void showsAtTheAnchor()
    {
        QFETCH(Edge, edge);
        QFETCH(QPoint, tip);
        QFETCH(QPoint, beside);
        Host host;
        Popover popover(&host.window);
        QWidget *body = content(QSize(120, 80));
        popover.setContentWidget(body);
        QSignalSpy willShow(&popover, &Popover::willShow);
        popover.showRelativeTo(host.anchor->rect(), host.anchor, edge);
        QVERIFY(popover.isVisible());
        QCOMPARE(willShow.count(), 1);
        QCOMPARE(popover.edge(), edge);
        QCOMPARE(QRect(body->mapTo(&popover, QPoint(0, 0)), body->size()), popover.bodyRect());
        QCOMPARE(body->size(), QSize(120, 80));
        // The anchor's global rectangle is (140, 140, 30, 20): its centre is (155, 150).
        const QPoint tipInside = edge == Edge::Below ? QPoint(0, 3) : QPoint(3, 0);
        QVERIFY(popover.mask().contains(popover.mapFromGlobal(tip) + tipInside));
        QVERIFY(!popover.mask().contains(beside));
        QVERIFY(popover.mask().contains(popover.bodyRect().center()));

        // A content that grows takes the frame with it; the arrow stays on the anchor.
        body->setMinimumSize(160, 120);
        QTRY_COMPARE(popover.bodyRect().size(), QSize(160, 120));
        QVERIFY(popover.mask().contains(popover.mapFromGlobal(tip) + tipInside));
    }

    // Whatever closes the popover, `didClose` comes once.
    void closesOnce_data()
    {
        QTest::addColumn<QString>("how");
        for (const char *how : { "close", "escape", "outside click", "host window closes", "host goes", "deleted" })
            QTest::newRow(how) << QString::fromLatin1(how);
    }
    void closesOnce()
    {
        QFETCH(QString, how);
        Host host;
        auto *popover = new Popover(&host.window);
        popover->setContentWidget(content(QSize(100, 60)));
        QSignalSpy closed(popover, &Popover::didClose);
        popover->showRelativeTo(host.anchor->rect(), host.anchor, Edge::Below);
        QVERIFY(popover->isVisible());

        if (how == QLatin1String("close"))
            popover->close();
        else if (how == QLatin1String("escape"))
            QTest::keyClick(popover, Qt::Key_Escape);
        else if (how == QLatin1String("outside click"))
            QTest::mouseClick(popover, Qt::LeftButton, {}, QPoint(-20, -20));
        else if (how == QLatin1String("host window closes"))
            host.window.close();
        else if (how == QLatin1String("host goes"))
            delete host.anchor;
        else if (how == QLatin1String("deleted"))
            delete popover;

        QCOMPARE(closed.count(), 1);
        if (how != QLatin1String("deleted")) {
            QVERIFY(!popover->isVisible());
            delete popover;
        }
        QCOMPARE(closed.count(), 1);
    }

    // Reopened after closing, it announces the new showing and its closing again.
    void reopens()
    {
        Host host;
        Popover popover(&host.window);
        QSignalSpy shown(&popover, &Popover::didShow);
        QSignalSpy closed(&popover, &Popover::didClose);
        for (int round = 0; round < 2; ++round) {
            popover.showRelativeTo(host.anchor->rect(), host.anchor, Edge::Below);
            // Asking again while open only moves it.
            popover.showRelativeTo(host.other->rect(), host.other, Edge::Above);
            QCOMPARE(popover.host(), host.other);
            popover.close();
        }
        QCOMPARE(shown.count(), 2);
        QCOMPARE(closed.count(), 2);
    }

    // The frame paints body and arrow in its background colour, with a darker line along the outline.
    void paintsItsBackground()
    {
        Host host;
        Popover popover(&host.window);
        popover.setBackgroundColor(QColor(10, 200, 30));
        popover.setContentWidget(content(QSize(100, 60)));
        popover.contentWidget()->setAttribute(Qt::WA_TranslucentBackground);
        popover.showRelativeTo(host.anchor->rect(), host.anchor, Edge::Below);
        const QPoint arrow(popover.mapFromGlobal(QPoint(155, 160)) + QPoint(0, Popover::arrowLength - 2));
        QImage image = popover.grab().toImage();
        QCOMPARE(image.pixelColor(arrow), QColor(10, 200, 30));
        QCOMPARE(image.pixelColor(popover.bodyRect().center()), QColor(10, 200, 30));
        // A frame runs along the outline, so that the popover stands apart from a window of its colour.
        const QRect body = popover.bodyRect();
        for (const QPoint edge : { QPoint(body.center().x(), body.bottom()), QPoint(body.left(), body.center().y()),
                 QPoint(body.right(), body.center().y()) })
            QVERIFY(image.pixelColor(edge) != QColor(10, 200, 30));
        // Also where the content paints the whole body.
        auto *opaque = new QWidget;
        opaque->setFixedSize(100, 60);
        opaque->setAutoFillBackground(true);
        QPalette white = opaque->palette();
        white.setColor(QPalette::Window, Qt::white);
        opaque->setPalette(white);
        popover.setContentWidget(opaque);
        const QImage covered = popover.grab().toImage();
        QCOMPARE(covered.pixelColor(body.center()), QColor(Qt::white));
        QVERIFY(covered.pixelColor(QPoint(body.center().x(), body.bottom())) != QColor(Qt::white));
        popover.setContentWidget(content(QSize(100, 60)));
        popover.contentWidget()->setAttribute(Qt::WA_TranslucentBackground);
        popover.setBackgroundColor(QColor(200, 0, 0));
        image = popover.grab().toImage();
        QCOMPARE(image.pixelColor(arrow), QColor(200, 0, 0));
    }
};

QTEST_MAIN(tst_Popover)
#include "tst_Popover.moc"
