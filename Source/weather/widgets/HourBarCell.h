// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QRectF>

class QPainter;

// The drawing state of the hour bar: the track picture, its magnified twin shown inside the knob, whether
// the knob shows and the range the knob may take inside the bar's 0 to 24.
class HourBarCell
{
public:
    static constexpr double knobThickness = 38.0;

    bool drawKnob() const { return m_drawKnob; }
    void setDrawKnob(bool draw) { m_drawKnob = draw; }
    double ourMinValue() const { return m_ourMinValue; }
    void setOurMinValue(double value) { m_ourMinValue = value; }
    double ourMaxValue() const { return m_ourMaxValue; }
    void setOurMaxValue(double value) { m_ourMaxValue = value; }
    const QImage &barImage() const { return m_barImage; }
    void setBarImage(const QImage &image) { m_barImage = image; }
    const QImage &barImageMagnified() const { return m_barImageMagnified; }
    void setBarImageMagnified(const QImage &image) { m_barImageMagnified = image; }

    // The knob centred on the value's place, the value first kept within ourMinValue..ourMaxValue.
    QRectF knobRectForCellFrame(const QRectF &frame, double value, double maximum) const;
    void drawKnobAt(QPainter &painter, const QRectF &rect) const;
    void drawBarInside(QPainter &painter, const QRectF &rect) const;
    // The track, then (with the knob) the magnified track clipped to the knob's glass and the knob on top.
    void drawWithFrame(QPainter &painter, const QRectF &frame, double value, double maximum) const;

    // The knob picture, read once per run.
    static const QImage &knobImage();

private:
    bool m_drawKnob = false;
    double m_ourMinValue = 0;
    double m_ourMaxValue = 24;
    QImage m_barImage;
    QImage m_barImageMagnified;
};
