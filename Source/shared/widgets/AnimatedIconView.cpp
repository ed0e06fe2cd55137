// SPDX-License-Identifier: MIT
#include "shared/widgets/AnimatedIconView.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {

// The loop counts keep the animation going for many hours, then it rests.
constexpr int orbitLoops = 10000;

// The image of that name in the directory, SVG or PNG.
QString imagePath(const QString &directory, const QString &name)
{
    // SVG is tried first, so it wins when both files exist; with neither the path is empty.
    for (const char *suffix : { ".svg", ".png" }) {
        const QString path = QDir(directory).filePath(name + QLatin1String(suffix));
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

// `from` turning into `to`: each pixel weighed 1 - amount and amount, alpha included.
QImage crossFade(const QImage &from, const QImage &to, double amount)
{
    // Outside 0 to 1 the image is handed back unchanged, in its own size and format.
    if (amount <= 0)
        return from;
    if (amount >= 1)
        return to;
    // Both images are brought to the larger width and the larger height, stretched without keeping
    // their aspect: 40 x 20 and 30 x 30 both become 40 x 30.
    const QSize size = from.size().expandedTo(to.size());
    const auto premultiplied = [&size](const QImage &image) {
        return (image.size() == size ? image : image.scaled(size)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    QImage mixed = premultiplied(from);
    const QImage other = premultiplied(to);
    // Fixed point out of 256: amount 0.25 gives 64, and mix(200, 40) is (200 * 192 + 40 * 64) >> 8
    // = 160. Mixing premultiplied channels with one weight keeps each colour channel at or below
    // the alpha.
    const int weight = qRound(amount * 256);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(mixed.scanLine(y));
        const auto *otherLine = reinterpret_cast<const QRgb *>(other.constScanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const auto mix = [weight](int a, int b) { return (a * (256 - weight) + b * weight) >> 8; };
            const QRgb p = line[x];
            const QRgb q = otherLine[x];
            line[x] = qRgba(
                mix(qRed(p), qRed(q)), mix(qGreen(p), qGreen(q)), mix(qBlue(p), qBlue(q)), mix(qAlpha(p), qAlpha(q)));
        }
    }
    return mixed;
}

QImage renderImage(const QString &path, const QSize &size)
{
    QImageReader reader(path);
    // An empty size leaves the image at its natural size; otherwise the reader itself produces the
    // asked size.
    if (!size.isEmpty())
        reader.setScaledSize(size);
    return reader.read();
}

}

QString AnimatedIconView::defaultImageDirectory()
{
    return QStringLiteral(":/daynight");
}

AnimatedIconView::AnimatedIconView(QWidget *parent)
    : AnimatedIconView(defaultImageDirectory(), parent)
{ }

AnimatedIconView::AnimatedIconView(const QString &imageDirectory, QWidget *parent)
    : QWidget(parent)
{
    setUp(imageDirectory);
}

AnimatedIconView::~AnimatedIconView() = default;

void AnimatedIconView::setUp(const QString &imageDirectory)
{
    Image *images[] = { &m_dayBackground, &m_nightBackground, &m_daySun, &m_nightMoon };
    const char *names[] = { "DayBackground", "NightBackground", "DaySun", "NightMoon" };
    // Any of the four with no file or an empty size clears the flag, and then no animation is
    // made, so startAnimation and paintEvent do nothing.
    m_hasImages = true;
    for (int i = 0; i < 4; ++i) {
        images[i]->path = imagePath(imageDirectory, QLatin1String(names[i]));
        images[i]->naturalSize = images[i]->path.isEmpty() ? QSize() : QImageReader(images[i]->path).size();
        if (images[i]->naturalSize.isEmpty())
            m_hasImages = false;
    }
    if (!m_hasImages)
        return;
    // A child of the view, deleted with it. Its 0 to 1 value is not read; each change only asks
    // for a repaint, which takes the time from the loop.
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    startAnimation();
}

void AnimatedIconView::startAnimation()
{
    if (!m_animation)
        return;
    m_animation->stop();
    // Milliseconds, at least 1: the default 8 seconds gives 8000, a length of zero or less gives
    // 1.
    m_animation->setDuration(qMax(1, qRound(m_dayLength * 1000)));
    m_animation->setLoopCount(orbitLoops);
    m_animation->start();
    // Started even when hidden, then paused, so that the resume in showEvent picks it up.
    if (!isVisible())
        m_animation->pause();
}

double AnimatedIconView::dayTime() const
{
    if (!m_animation)
        return 0;
    return m_animation->currentLoopTime() / 1000.0;
}

double AnimatedIconView::nightness(double dayTime, double dayLength, double duskLength)
{
    // Day, dusk, night, dawn, day: dusk centred on a quarter of the day, dawn on three quarters.
    const double dusk = 0.25 * dayLength - 0.5 * duskLength;
    const double night = dusk + duskLength;
    const double dawn = night + 0.5 * dayLength - duskLength;
    const double day = dawn + duskLength;
    // With the defaults 8 and 1: dusk runs 1.5 to 2.5, night 2.5 to 5.5, dawn 5.5 to 6.5; time 2
    // gives 0.5, time 6 gives 1 - 0.5 = 0.5.
    if (dayTime < dusk || dayTime >= day)
        return 0;
    if (dayTime < night)
        return duskLength > 0 ? (dayTime - dusk) / duskLength : 1;
    if (dayTime < dawn)
        return 1;
    return duskLength > 0 ? 1 - (dayTime - dawn) / duskLength : 0;
}

void AnimatedIconView::takeGeometry()
{
    // Taken once, at the first positive size; later resizes keep that geometry and those
    // renderings.
    if (m_geometryTaken || !m_hasImages || width() <= 0 || height() <= 0)
        return;
    m_geometryTaken = true;
    // Scale from the background's natural width: a 200-wide background in a 100-wide view gives
    // 0.5, a radius of 40 and half the sun's width.
    const qreal scale = qreal(width()) / m_dayBackground.naturalSize.width();
    const qreal radius = orbitRadius * scale;
    m_bodySide = m_daySun.naturalSize.width() * scale;
    const QPointF centre(width() / 2.0, height() / 2.0);

    // From the top, clockwise on screen, all but a hundredth of a degree.
    m_orbit = QPainterPath(QPointF(centre.x(), centre.y() - radius));
    m_orbit.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 90.0, -359.99);

    const QSize body(qRound(m_bodySide), qRound(m_bodySide));
    m_dayBackground.rendered = renderImage(m_dayBackground.path, size());
    m_nightBackground.rendered = renderImage(m_nightBackground.path, size());
    m_daySun.rendered = renderImage(m_daySun.path, body);
    m_nightMoon.rendered = renderImage(m_nightMoon.path, body);
}

QPointF AnimatedIconView::bodyCentre(double dayTime) const
{
    if (m_orbit.isEmpty() || m_dayLength <= 0)
        return {};
    // fmod wraps the time into one day; at dayTime 2 of 8 the fraction is 0.25, a quarter along
    // the path on the right of the circle, where dusk is centred.
    const double fraction = std::fmod(dayTime, m_dayLength) / m_dayLength;
    return m_orbit.pointAtPercent(qBound(0.0, fraction, 1.0));
}

void AnimatedIconView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    takeGeometry();
}

void AnimatedIconView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    takeGeometry();
    if (m_animation && m_animation->state() == QAbstractAnimation::Paused)
        m_animation->resume();
}

void AnimatedIconView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_animation && m_animation->state() == QAbstractAnimation::Running)
        m_animation->pause();
}

void AnimatedIconView::paintEvent(QPaintEvent *)
{
    if (!m_hasImages || !m_geometryTaken)
        return;
    // The time is read once, so background and body fade by the same amount at the same moment.
    const double time = dayTime();
    const double night = nightness(time, m_dayLength, m_duskLength);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect()), crossFade(m_dayBackground.rendered, m_nightBackground.rendered, night));
    const QPointF centre = bodyCentre(time);
    painter.drawImage(QRectF(centre.x() - m_bodySide / 2, centre.y() - m_bodySide / 2, m_bodySide, m_bodySide),
        crossFade(m_daySun.rendered, m_nightMoon.rendered, night));
}
