// SPDX-License-Identifier: MIT
// The clock as the window icon on a real X server: what a task bar reads from _NET_WM_ICON.
#include "platform/Clock.h"
#include "shell/DockTileView.h"
#include "viewer/WindowController.h"

#include "support/ViewerWindowSupport.h"
#include "support/XvfbDesktop.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <ctime>

namespace {

// The icons in a window's _NET_WM_ICON, as xprop reads it, by width.
QMap<int, QImage> windowIcons(const QWidget &window)
{
    QProcess xprop;
    // As plain numbers: xprop's own format draws the icons as text.
    xprop.start(QStringLiteral("xprop"),
        { QStringLiteral("-id"), QString::number(window.winId()), QStringLiteral("-notype"), QStringLiteral("-f"),
            QStringLiteral("_NET_WM_ICON"), QStringLiteral("32c"), QStringLiteral(" = $0+\n"),
            QStringLiteral("_NET_WM_ICON") });
    if (!xprop.waitForFinished(10000))
        return {};
    const QByteArray output = xprop.readAllStandardOutput();
    const qsizetype equals = output.indexOf('=');
    if (equals < 0)
        return {};
    QList<quint32> values;
    for (const QByteArray &item : output.mid(equals + 1).split(','))
        values << item.trimmed().toUInt();
    QMap<int, QImage> icons;
    for (qsizetype at = 0; at + 2 <= values.size();) {
        const int width = int(values[at]);
        const int height = int(values[at + 1]);
        at += 2;
        if (width <= 0 || height <= 0 || at + qsizetype(width) * height > values.size())
            break;
        QImage image(width, height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, values[at++]);
        }
        icons.insert(width, image);
    }
    return icons;
}

// Whether two pictures agree, each channel within a step or two of rounding.
bool samePicture(const QImage &a, const QImage &b)
{
    const QImage left = a.convertToFormat(QImage::Format_ARGB32);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32);
    if (left.size() != right.size())
        return false;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y);
            const QRgb q = right.pixel(x, y);
            if (qAbs(qAlpha(p) - qAlpha(q)) > 2
                || (qAlpha(p) > 16
                    && (qAbs(qRed(p) - qRed(q)) > 3 || qAbs(qGreen(p) - qGreen(q)) > 3
                        || qAbs(qBlue(p) - qBlue(q)) > 3)))
                return false;
        }
    }
    return true;
}

}

class tst_WindowIcon : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        LARKWAY_VERIFY_XVFB_DESKTOP();
        qputenv("TZ", "UTC");
        tzset();
    }

    // A viewer window carries the clock at every icon size, and the next drawing replaces it.
    void viewerWindowShowsTheClock()
    {
        Clock::shared().freeze(QDateTime(QDate(2026, 3, 14), QTime(10, 12), Qt::UTC));
        DockTileView view;
        QVERIFY(view.display());
        auto window = TestSupport::makeViewerWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        QMap<int, QImage> icons;
        QTRY_VERIFY((icons = windowIcons(*window)).contains(128));
        for (int size : DockTileView::iconSizes)
            QVERIFY2(icons.contains(size), qPrintable(QString::number(size)));
        const QDateTime morning = Clock::shared().now().toLocalTime();
        QVERIFY(samePicture(icons.value(128), view.draw(128, morning)));

        Clock::shared().freeze(QDateTime(QDate(2026, 3, 14), QTime(22, 0), Qt::UTC));
        QVERIFY(view.display());
        const QImage night = view.draw(128, Clock::shared().now().toLocalTime());
        QVERIFY(!samePicture(night, view.draw(128, morning)));
        QTRY_VERIFY(samePicture(windowIcons(*window).value(128), night));
        Clock::shared().unfreeze();
    }
};

LARKWAY_XVFB_TEST_MAIN(tst_WindowIcon)

#include "tst_WindowIcon.moc"
