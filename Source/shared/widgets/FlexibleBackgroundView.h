// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QWidget>

// The plain backdrop of bars and panes: an optional solid fill, and optional hairlines along the top and
// the bottom edge, each with its own width, colour and inward offset. A width of 0 or less draws no line;
// an offset counts only when it lies strictly between 0 and the view's height. Setters only store: the
// caller asks for the repaint.
class FlexibleBackgroundView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor solidColor READ solidColor WRITE setSolidColor)
    Q_PROPERTY(qreal topLineWidth READ topLineWidth WRITE setTopLineWidth)
    Q_PROPERTY(QColor topLineColor READ topLineColor WRITE setTopLineColor)
    Q_PROPERTY(qreal topLineOffset READ topLineOffset WRITE setTopLineOffset)
    Q_PROPERTY(qreal bottomLineWidth READ bottomLineWidth WRITE setBottomLineWidth)
    Q_PROPERTY(QColor bottomLineColor READ bottomLineColor WRITE setBottomLineColor)
    Q_PROPERTY(qreal bottomLineOffset READ bottomLineOffset WRITE setBottomLineOffset)
public:
    enum class AppearanceType
    {
        Default = 0, // no fill
        SolidColor = 1,
    };

    explicit FlexibleBackgroundView(QWidget *parent = nullptr);

    AppearanceType appearanceType() const { return m_appearanceType; }
    void useSolidColorAppearanceWithColor(const QColor &color);

    QColor solidColor() const { return m_solidColor; }
    void setSolidColor(const QColor &color) { m_solidColor = color; }
    qreal topLineWidth() const { return m_topLineWidth; }
    void setTopLineWidth(qreal width) { m_topLineWidth = width; }
    QColor topLineColor() const { return m_topLineColor; }
    void setTopLineColor(const QColor &color) { m_topLineColor = color; }
    qreal topLineOffset() const { return m_topLineOffset; }
    void setTopLineOffset(qreal offset) { m_topLineOffset = offset; }
    qreal bottomLineWidth() const { return m_bottomLineWidth; }
    void setBottomLineWidth(qreal width) { m_bottomLineWidth = width; }
    QColor bottomLineColor() const { return m_bottomLineColor; }
    void setBottomLineColor(const QColor &color) { m_bottomLineColor = color; }
    qreal bottomLineOffset() const { return m_bottomLineOffset; }
    void setBottomLineOffset(qreal offset) { m_bottomLineOffset = offset; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppearanceType m_appearanceType = AppearanceType::SolidColor;
    QColor m_solidColor = Qt::transparent;
    qreal m_topLineWidth = 0;
    QColor m_topLineColor = Qt::transparent;
    qreal m_topLineOffset = 0;
    qreal m_bottomLineWidth = 0;
    QColor m_bottomLineColor = Qt::transparent;
    qreal m_bottomLineOffset = 0;
};
