// SPDX-License-Identifier: MIT
#include "weather/widgets/HourBarCell.h"

#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

QRectF HourBarCell::knobRectForCellFrame(const QRectF &frame, double value, double maximum) const
{
    // The upper bound is raised to at least ourMinValue because std::clamp requires low ≤ high;
    // with ourMaxValue below ourMinValue the knob sits at ourMinValue.
    const double v = std::clamp(value, m_ourMinValue, std::max(m_ourMinValue, m_ourMaxValue));
    // The knob is centred on the value's fraction of the width: frame x 0, width 480, value 6 and
    // maximum 24 give 0.25 × 480 − 19 = 101.
    const double x = frame.x() + (maximum > 0 ? v / maximum : 0) * frame.width() - knobThickness * 0.5;
    return { x, 0, knobThickness, frame.height() - 1 };
}

const QImage &HourBarCell::knobImage()
{
    // Rendered once, on the first call, into a transparent 38 × 45 image that the SVG is scaled to
    // fill; drawKnobAt stretches it to the knob rectangle.
    static const QImage image = [] {
        QImage knob(int(knobThickness), 45, QImage::Format_ARGB32_Premultiplied);
        knob.fill(Qt::transparent);
        QSvgRenderer renderer(QStringLiteral(":/weather/HourBarKnob.svg"));
        QPainter painter(&knob);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        return knob;
    }();
    return image;
}

void HourBarCell::drawKnobAt(QPainter &painter, const QRectF &rect) const
{
    // Composition and opacity are reset so that state left on the painter cannot fade or blend the
    // knob.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1.0);
    const QImage &knob = knobImage();
    // The position is truncated toward zero so the knob lands on whole pixels.
    painter.drawImage(QRectF(std::trunc(rect.x()), std::trunc(rect.y()), rect.width(), rect.height()), knob);
}

void HourBarCell::drawBarInside(QPainter &painter, const QRectF &rect) const
{
    if (m_barImage.isNull())
        return;
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1.0);
    // Drawn at its own size from the top left, not scaled to the rectangle; a null picture draws
    // nothing.
    painter.drawImage(rect.topLeft(), m_barImage);
}

void HourBarCell::drawWithFrame(QPainter &painter, const QRectF &frame, double value, double maximum) const
{
    const QRectF r = frame;
    drawBarInside(painter, r);
    if (!m_drawKnob)
        return;
    const QRectF k = knobRectForCellFrame(r, value, maximum);
    // save/restore keeps the clip to the magnified track only, so the knob drawn after restore is
    // not cut; the clip is inset 1 px left, 2 top, 2 right and 3 bottom.
    painter.save();
    painter.setClipRect(QRectF(k.x() + 1, k.y() + 2, k.width() - 3, k.height() - 5));
    if (!m_barImageMagnified.isNull() && r.width() > 0) {
        const double mw = m_barImageMagnified.width();
        // The magnified point under the knob's centre lies at the same fraction of its width.
        const double x = -std::trunc((mw - r.width()) * (k.x() + k.width() / 2) / r.width());
        // Example: magnified width 960, frame width 480 and knob centre at 120 give x = −trunc(480
        // × 120 / 480) = −120, so the magnified picture is shifted left by 120 px and drawn 1 px
        // above the top.
        painter.drawImage(QPointF(x, -1), m_barImageMagnified);
    }
    painter.restore();
    drawKnobAt(painter, k);
}
