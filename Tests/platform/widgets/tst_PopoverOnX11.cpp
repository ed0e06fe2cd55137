// SPDX-License-Identifier: MIT
// Popovers on an X server with no compositor: the mask cuts the window, and no pixel inside it shows
// black where a see-through edge would have nothing behind it to blend with.
#include "platform/widgets/Popover.h"

#include "support/XvfbDesktop.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

namespace {

// Colours that neither the window manager nor Qt's widgets paint.
const QColor HostColor(255, 0, 255);
const QColor BodyColor(0, 255, 0);

}

class tst_PopoverOnX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { LARKWAY_VERIFY_XVFB_DESKTOP(); }

    // The rounded corners and the arrow's slanted edges blend the body with the popover's own
    // background, not with black.
    void edgesShowNoBlack()
    {
        QWidget host;
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, HostColor);
        host.setPalette(palette);
        host.resize(500, 400);
        auto *anchor = new QWidget(&host);
        anchor->setGeometry(230, 40, 40, 20);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        Popover popover(&host);
        popover.setBackgroundColor(BodyColor);
        auto *content = new QWidget;
        content->setMinimumSize(200, 120);
        popover.setContentWidget(content);
        popover.showRelativeTo(anchor->rect(), anchor, Popover::Edge::Below);
        QVERIFY(QTest::qWaitForWindowExposed(&popover));

        // The X server shows what the popover drew once its event loop has turned.
        const QRect frame(popover.mapToGlobal(QPoint(0, 0)), popover.size());
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT((shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                                     shot.pixelColor(frame.center()) == BodyColor),
            20000);
        for (int y = frame.top(); y <= frame.bottom(); ++y) {
            for (int x = frame.left(); x <= frame.right(); ++x) {
                const QColor colour = shot.pixelColor(x, y);
                QVERIFY2(qMax(colour.red(), qMax(colour.green(), colour.blue())) >= 80,
                    qPrintable(QStringLiteral("%1,%2 of the popover shows %3")
                                   .arg(x - frame.left())
                                   .arg(y - frame.top())
                                   .arg(colour.name())));
            }
        }
    }
};

LARKWAY_XVFB_TEST_MAIN(tst_PopoverOnX11)
#include "tst_PopoverOnX11.moc"
