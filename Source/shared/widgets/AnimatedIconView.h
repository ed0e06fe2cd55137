// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QPainterPath>
#include <QWidget>

class QVariantAnimation;

// The program's day-and-night picture played as an endless animation: a sun travels once around a
// circle (top, right, bottom, left on screen) in `dayLength` seconds while the picture cross-fades from
// day to night and back, the sun turning into the moon at dusk, on the right, and back at dawn, on the
// left. Its four images are "DayBackground", "NightBackground", "DaySun" and "NightMoon" in
// `imageDirectory`; with any of them missing it draws nothing. The geometry is taken from the view's
// first size and kept. The animation pauses while the view is hidden.
class AnimatedIconView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double dayLength READ dayLength WRITE setDayLength)
    Q_PROPERTY(double duskLength READ duskLength WRITE setDuskLength)
public:
    // Where the program keeps the four images (SVG).
    static QString defaultImageDirectory();
    // The radius of the sun's circle, in units of the day background's width.
    static constexpr qreal orbitRadius = 80.0;

    explicit AnimatedIconView(QWidget *parent = nullptr);
    explicit AnimatedIconView(const QString &imageDirectory, QWidget *parent = nullptr);
    ~AnimatedIconView() override;

    // Seconds; new values are used by the next start.
    double dayLength() const { return m_dayLength; }
    void setDayLength(double seconds) { m_dayLength = seconds; }
    double duskLength() const { return m_duskLength; }
    void setDuskLength(double seconds) { m_duskLength = seconds; }

    // Starts the one animation again from the top of the circle, with the current lengths.
    void startAnimation();

    // False when an image is missing: the view then stays empty.
    bool hasImages() const { return m_hasImages; }
    QVariantAnimation *animation() const { return m_animation; }
    // Seconds into the current day of the animation.
    double dayTime() const;
    // How far the picture is into the night at a time of the day: 0 by day, 1 by night.
    static double nightness(double dayTime, double dayLength, double duskLength);
    // The sun's centre at a time of the day; valid once the geometry is taken.
    QPointF bodyCentre(double dayTime) const;

protected:
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Image
    {
        QString path;
        QSize naturalSize;
        QImage rendered;
    };

    void setUp(const QString &imageDirectory);
    void takeGeometry();

    double m_dayLength = 8.0;
    double m_duskLength = 1.0;
    bool m_hasImages = false;
    bool m_geometryTaken = false;
    Image m_dayBackground;
    Image m_nightBackground;
    Image m_daySun;
    Image m_nightMoon;
    QPainterPath m_orbit;
    qreal m_bodySide = 0;
    QVariantAnimation *m_animation = nullptr;
};
