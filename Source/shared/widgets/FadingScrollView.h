// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QFrame>
#include <QPointer>

class QAbstractScrollArea;
class QVariantAnimation;

// A frame around a scroll area (an item view is one) that lays a soft band over its top edge while
// the content is scrolled down, and another over its bottom edge while more content lies below; each
// band fades in when it becomes needed and out when it no longer is. A band exists only once it has
// colours. The bands lie over the scroll area and let the mouse (and drops) through.
class FadingScrollView : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(qreal topShadowHeight READ topShadowHeight WRITE setTopShadowHeight)
    Q_PROPERTY(qreal bottomShadowHeight READ bottomShadowHeight WRITE setBottomShadowHeight)
    Q_PROPERTY(double topShadowAnimationDuration READ topShadowAnimationDuration WRITE setTopShadowAnimationDuration)
    Q_PROPERTY(
        double bottomShadowAnimationDuration READ bottomShadowAnimationDuration WRITE setBottomShadowAnimationDuration)
public:
    enum class Band
    {
        Top,
        Bottom,
    };

    explicit FadingScrollView(QWidget *parent = nullptr);
    ~FadingScrollView() override;

    // The scroll area fills the frame and is owned by it; item views scroll by pixels.
    void setScrollArea(QAbstractScrollArea *area);
    QAbstractScrollArea *scrollArea() const { return m_scrollArea; }

    qreal topShadowHeight() const { return m_topShadowHeight; }
    void setTopShadowHeight(qreal height) { m_topShadowHeight = height; }
    qreal bottomShadowHeight() const { return m_bottomShadowHeight; }
    void setBottomShadowHeight(qreal height) { m_bottomShadowHeight = height; }
    // Seconds; 0 shows and hides a band at once.
    double topShadowAnimationDuration() const { return m_topShadowAnimationDuration; }
    void setTopShadowAnimationDuration(double seconds) { m_topShadowAnimationDuration = seconds; }
    double bottomShadowAnimationDuration() const { return m_bottomShadowAnimationDuration; }
    void setBottomShadowAnimationDuration(double seconds) { m_bottomShadowAnimationDuration = seconds; }

    // The top band runs from `upper` at its upper edge to `lower` at its lower edge.
    void setTopGradientUpperColor(const QColor &upper, const QColor &lower);
    // The bottom band runs from `second` at its upper edge to `first` at its lower edge.
    void setBottomGradientUpperColor(const QColor &first, const QColor &second);
    // The band is the colour at the view's edge fading to nothing inwards.
    void setTopFadeColor(const QColor &color);
    void setBottomFadeColor(const QColor &color);
    // Hides both bands at once; they come back, fading in, at the next scroll or resize.
    void clearShadows();

    // Decides anew which bands show, from the scroll position.
    void updateShadows();

    // A band's widget (none before it has colours), and whether it shows or is fading in.
    QWidget *band(Band which) const;
    bool isBandWanted(Band which) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Shadow;
    Shadow *shadow(Band which) const;
    void setGradient(Band which, const QColor &upper, const QColor &lower);
    void handleShadow(Band which, bool show);

    QPointer<QAbstractScrollArea> m_scrollArea;
    qreal m_topShadowHeight = 10.0;
    qreal m_bottomShadowHeight = 10.0;
    double m_topShadowAnimationDuration = 0.15;
    double m_bottomShadowAnimationDuration = 0.15;
    Shadow *m_top = nullptr;
    Shadow *m_bottom = nullptr;
};
