// SPDX-License-Identifier: MIT
#include "helper/StatusItemImage.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace {

// The icon laid on a panel of that colour: whether some of it stands out (lightness differs by half).
bool standsOut(const QImage &icon, const QColor &panel)
{
    QImage shown(icon.size(), QImage::Format_ARGB32);
    shown.fill(panel);
    QPainter(&shown).drawImage(0, 0, icon);
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (qAbs(shown.pixelColor(x, y).lightnessF() - panel.lightnessF()) > 0.5)
                return true;
        }
    }
    return false;
}

QPalette palette(const QColor &window, const QColor &text)
{
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    return palette;
}

}

class tst_StatusItemImage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void visibleOnDarkAndLightPanels_data()
    {
        QTest::addColumn<QPalette>("desktop");
        QTest::newRow("light theme") << palette(QColor(0xef, 0xef, 0xef), QColor(0x20, 0x20, 0x20));
        QTest::newRow("dark theme") << palette(QColor(0x30, 0x30, 0x30), QColor(0xee, 0xee, 0xee));
        QTest::newRow("grey on grey") << palette(QColor(0x80, 0x80, 0x80), QColor(0x90, 0x90, 0x90));
    }

    // The tray host's colour is unknown: whatever the desktop's palette, the icon shows on a black
    // panel and on a white one, at every size.
    void visibleOnDarkAndLightPanels()
    {
        QFETCH(QPalette, desktop);
        for (int side : { 16, 22, 44 }) {
            const QImage icon = StatusItemImage::image(desktop, QStringLiteral(":/helper/StatusMenuIcon.svg"), side);
            QCOMPARE(icon.size(), QSize(side, side));
            QVERIFY2(standsOut(icon, Qt::black), qPrintable(QString::number(side)));
            QVERIFY2(standsOut(icon, Qt::white), qPrintable(QString::number(side)));
        }
        QVERIFY(!StatusItemImage::icon(desktop).isNull());
    }
};

QTEST_MAIN(tst_StatusItemImage)
#include "tst_StatusItemImage.moc"
