// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QIcon>
#include <QImage>
#include <QString>

// The program's icon as a small clock: the day picture with the sun, or the night picture with the
// moon, the body standing where a 12-hour clock's hour hand points. It shows as the window icon of
// every window (display()). The four images are "DayBackground", "DaySun", "NightBackground" and
// "NightMoon" (SVG or PNG) in the image directory; the artwork is laid out in units of the
// background's natural width, the body circling the centre at 80 of them.
class DockTileView
{
public:
    // The sizes the window icon carries.
    static constexpr int iconSizes[] = { 16, 22, 24, 32, 48, 64, 128 };
    static constexpr double orbitRadius = 80.0;

    explicit DockTileView(const QString &imageDirectory = defaultImageDirectory());

    static QString defaultImageDirectory();

    // 90 - 30 * (hour mod 12) for 0 to 23 (0 is to the right, counter-clockwise, 90 straight up);
    // any other hour gives 120.
    static double degreesForHour(qint64 hour);

    // The picture for a local time, size pixels square; a null image when the background or the
    // body of that time of day cannot be read.
    QImage draw(int size, const QDateTime &localTime) const;
    // The picture at every icon size for the Clock's local time now; null when it cannot be drawn.
    QIcon icon() const;
    // Sets the window icon of the program to the picture of now; the program's own icon stays
    // when the picture cannot be drawn (false).
    bool display();

private:
    struct Image
    {
        QByteArray data;
        QSize naturalSize;
    };
    void loadImages() const;

    QString m_imageDirectory;
    mutable bool m_loaded = false;
    mutable Image m_dayBackground;
    mutable Image m_daySun;
    mutable Image m_nightBackground;
    mutable Image m_nightMoon;
};
