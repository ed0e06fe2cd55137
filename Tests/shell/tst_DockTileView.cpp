// SPDX-License-Identifier: MIT
#include "platform/Clock.h"
#include "shell/DockTileView.h"

#include <QSignalSpy>
#include <QTest>

#include <ctime>

namespace {

const QColor Sun(Qt::red);
const QColor Moon(Qt::green);

// A background 512 wide and bodies 64 wide in plain colours, so the body's place can be measured.
void writeArtwork(const QString &directory)
{
    const struct
    {
        const char *name;
        int side;
        QColor colour;
    } images[] = {
        { "DayBackground", 512, Qt::blue },
        { "NightBackground", 512, Qt::black },
        { "DaySun", 64, Sun },
        { "NightMoon", 64, Moon },
    };
    for (const auto &image : images) {
        QImage pixels(image.side, image.side, QImage::Format_ARGB32);
        pixels.fill(image.colour);
        QVERIFY(pixels.save(QDir(directory).filePath(QLatin1String(image.name) + QStringLiteral(".png"))));
    }
}

// The centre of the pixels of that colour, or as near to it as tolerance allows (the sum of the
// channels' differences); (-1, -1) when there are none.
QPointF centreOf(const QImage &image, const QColor &colour, int tolerance = 0)
{
    double x = 0, y = 0;
    int count = 0;
    for (int row = 0; row < image.height(); ++row) {
        for (int column = 0; column < image.width(); ++column) {
            const QColor pixel = image.pixelColor(column, row);
            if (qAbs(pixel.red() - colour.red()) + qAbs(pixel.green() - colour.green())
                    + qAbs(pixel.blue() - colour.blue())
                <= tolerance) {
                x += column + 0.5;
                y += row + 0.5;
                ++count;
            }
        }
    }
    return count ? QPointF(x / count, y / count) : QPointF(-1, -1);
}

QDateTime localTime(const QString &hhmm)
{
    return QDateTime(QDate(2026, 3, 14), QTime::fromString(hhmm, QStringLiteral("hh:mm")));
}

}

class tst_DockTileView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TZ", "UTC");
        tzset();
        QVERIFY(m_artwork.isValid());
        writeArtwork(m_artwork.path());
    }

    void degreesForHour_data()
    {
        QTest::addColumn<qint64>("hour");
        QTest::addColumn<double>("degrees");
        const double table[] = { 90, 60, 30, 0, 330, 300, 270, 240, 210, 180, 150, 120 };
        for (int hour = 0; hour < 24; ++hour)
            QTest::addRow("%d", hour) << qint64(hour) << table[hour % 12];
        QTest::newRow("-1") << qint64(-1) << 120.0;
        QTest::newRow("24") << qint64(24) << 120.0;
        QTest::newRow("huge") << std::numeric_limits<qint64>::min() << 120.0;
    }
    void degreesForHour()
    {
        QFETCH(qint64, hour);
        QFETCH(double, degrees);
        QCOMPARE(DockTileView::degreesForHour(hour), degrees);
    }

    // 128 px over a background 512 wide: scale 0.25, the body 16 px square and 20 px from the
    // centre; up on the clock is up on the screen.
    void bodyStandsWhereTheHourHandPoints_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<bool>("day");
        QTest::addColumn<QPointF>("centre");
        QTest::newRow("06:00 day, straight down") << "06:00" << true << QPointF(64, 84);
        QTest::newRow("18:59 still day, 255") << "18:59" << true << QPointF(58.82, 83.32);
        QTest::newRow("19:00 night, 240") << "19:00" << false << QPointF(54, 81.32);
        QTest::newRow("05:59 night, 285") << "05:59" << false << QPointF(69.18, 83.32);
        QTest::newRow("12:30 top") << "12:30" << true << QPointF(64, 44);
        QTest::newRow("12:31 half way on, 75") << "12:31" << true << QPointF(69.18, 44.68);
        QTest::newRow("15:00 right") << "15:00" << true << QPointF(84, 64);
        QTest::newRow("23:45 night, 105") << "23:45" << false << QPointF(58.82, 44.68);
        QTest::newRow("21:00 night, left") << "21:00" << false << QPointF(44, 64);
    }
    void bodyStandsWhereTheHourHandPoints()
    {
        QFETCH(QString, time);
        QFETCH(bool, day);
        QFETCH(QPointF, centre);
        const DockTileView view(m_artwork.path());
        const QImage tile = view.draw(128, localTime(time));
        QCOMPARE(tile.size(), QSize(128, 128));
        QCOMPARE(tile.pixelColor(2, 64), QColor(day ? Qt::blue : Qt::black));
        QCOMPARE(centreOf(tile, day ? Moon : Sun), QPointF(-1, -1));
        const QPointF measured = centreOf(tile, day ? Sun : Moon);
        QVERIFY2(std::abs(measured.x() - centre.x()) < 0.75 && std::abs(measured.y() - centre.y()) < 0.75,
            qPrintable(QStringLiteral("%1,%2").arg(measured.x()).arg(measured.y())));
    }

    // The program's own artwork is laid out on 512 units: at 128 px the body circles 20 px from the
    // centre, so it moves 40 px between opposite hours (measured on its inside, whatever its shape).
    void shippedArtworkOrbitsAtItsRadius_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QColor>("body");
        QTest::addColumn<QPointF>("moved");
        QTest::newRow("sun, 06:00 to 12:00") << "06:00" << "12:00" << QColor(0xff, 0xd2, 0x3f) << QPointF(0, -40);
        QTest::newRow("moon, 21:00 to 03:00") << "21:00" << "03:00" << QColor(0xf4, 0xef, 0xd2) << QPointF(40, 0);
    }
    void shippedArtworkOrbitsAtItsRadius()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QColor, body);
        QFETCH(QPointF, moved);
        // Its edges are smoothed into the sky.
        const auto bodyAt
            = [&body](const QString &time) { return centreOf(DockTileView().draw(128, localTime(time)), body, 11); };
        const QPointF measured = bodyAt(to) - bodyAt(from);
        QVERIFY2(QLineF(measured, moved).length() < 1.0,
            qPrintable(QStringLiteral("%1,%2").arg(measured.x()).arg(measured.y())));
    }

    // The icon follows the Clock, at every size the window icon carries.
    void iconIsDrawnForNow()
    {
        Clock::shared().freeze(QDateTime(QDate(2026, 3, 14), QTime(21, 0), Qt::UTC));
        const DockTileView view(m_artwork.path());
        const QIcon icon = view.icon();
        QCOMPARE(icon.availableSizes().size(), int(std::size(DockTileView::iconSizes)));
        const QImage big = icon.pixmap(128).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(big, view.draw(128, localTime(QStringLiteral("21:00"))).convertToFormat(QImage::Format_ARGB32));
        Clock::shared().unfreeze();

        // The program's own artwork draws as well.
        QVERIFY(!DockTileView().icon().isNull());
    }

    // Without a readable background (or body) there is no scale: the program keeps its own icon.
    void unreadableImagesKeepTheProgramsIcon_data()
    {
        QTest::addColumn<QString>("broken");
        QTest::newRow("no day background") << "DayBackground";
        QTest::newRow("day background not an image") << "DayBackground:garbage";
        QTest::newRow("no sun") << "DaySun";
    }
    void unreadableImagesKeepTheProgramsIcon()
    {
        QFETCH(QString, broken);
        QTemporaryDir directory;
        writeArtwork(directory.path());
        const QString name = broken.section(QLatin1Char(':'), 0, 0);
        const QString path = directory.filePath(name + QStringLiteral(".png"));
        QVERIFY(QFile::remove(path));
        if (broken.contains(QLatin1Char(':'))) {
            QFile garbage(path);
            QVERIFY(garbage.open(QIODevice::WriteOnly));
            garbage.write("not an image");
        }
        Clock::shared().freeze(QDateTime(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC));
        const QIcon own(QPixmap(8, 8));
        QGuiApplication::setWindowIcon(own);
        DockTileView view(directory.path());
        QVERIFY(view.draw(128, localTime(QStringLiteral("12:00"))).isNull());
        QVERIFY(!view.display());
        QCOMPARE(QGuiApplication::windowIcon().cacheKey(), own.cacheKey());
        Clock::shared().unfreeze();
    }

private:
    QTemporaryDir m_artwork;
};

QTEST_MAIN(tst_DockTileView)
#include "tst_DockTileView.moc"
