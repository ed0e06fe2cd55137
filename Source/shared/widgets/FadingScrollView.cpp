// SPDX-License-Identifier: MIT
#include "shared/widgets/FadingScrollView.h"

#include <QAbstractItemView>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// One band: a gradient painted at an opacity that its animation moves.
class ShadowBand : public QWidget
{
public:
    // Each band is a child of the frame and stays hidden until handleShadow shows it. It lets
    // clicks and drops through to the scroll area beneath and has a translucent background, so
    // content shows through the gradient.
    explicit ShadowBand(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

    QColor upper;
    QColor lower;
    // Holds the value the fade animation last set, from 0 to 1; painting scales the whole gradient
    // by it.
    qreal opacity = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(opacity);
        // The gradient spans the band's own height, so upper colours the top edge and lower
        // colours the bottom edge.
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, upper);
        gradient.setColorAt(1, lower);
        painter.fillRect(rect(), gradient);
    }
};

// The colour made transparent: the band fades from it to nothing.
QColor transparentTwin(const QColor &color)
{
    // An invalid colour gives transparent black.
    if (!color.isValid())
        return QColor(0, 0, 0, 0);
    QColor twin = color.toRgb();
    // The result keeps the colour's RGB and drops only its alpha.
    twin.setAlphaF(0);
    return twin;
}

}

struct FadingScrollView::Shadow
{
    // A ShadowBand: a member of this named class holds no type of the anonymous namespace.
    QWidget *band = nullptr;
    QVariantAnimation *fade = nullptr;
    // True only while a fade-out runs. The finished handler uses it to hide the band after a
    // fade-out and leave it shown after a fade-in.
    bool fadingOut = false;
};

FadingScrollView::FadingScrollView(QWidget *parent)
    : QFrame(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

FadingScrollView::~FadingScrollView()
{
    // The Shadow records are plain structs. Each band widget is a child of the frame, and each
    // animation is a child of its band.
    delete m_top;
    delete m_bottom;
}

void FadingScrollView::setScrollArea(QAbstractScrollArea *area)
{
    // Setting the same area again changes nothing.
    if (m_scrollArea == area)
        return;
    if (m_scrollArea)
        disconnect(m_scrollArea->verticalScrollBar(), nullptr, this, nullptr);
    m_scrollArea = area;
    if (!area)
        return;
    // Adding the area to the layout makes it fill the frame. Pixel scrolling makes the bar's value
    // a pixel offset, which updateShadows relies on.
    layout()->addWidget(area);
    if (auto *view = qobject_cast<QAbstractItemView *>(area))
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The area, added after any existing bands, would lie above them; raising the bands puts them
    // back on top.
    for (Shadow *each : { m_top, m_bottom }) {
        if (each)
            each->band->raise();
    }
    updateShadows();
}

FadingScrollView::Shadow *FadingScrollView::shadow(Band which) const
{
    return which == Band::Top ? m_top : m_bottom;
}

QWidget *FadingScrollView::band(Band which) const
{
    Shadow *each = shadow(which);
    return each ? each->band : nullptr;
}

bool FadingScrollView::isBandWanted(Band which) const
{
    Shadow *each = shadow(which);
    return each && !each->band->isHidden() && !each->fadingOut;
}

void FadingScrollView::setGradient(Band which, const QColor &upper, const QColor &lower)
{
    // This is a reference to the member, so a Shadow created here is stored straight into m_top or
    // m_bottom.
    Shadow *&each = which == Band::Top ? m_top : m_bottom;
    if (!each) {
        each = new Shadow;
        each->band = new ShadowBand(this);
        each->fade = new QVariantAnimation(each->band);
        Shadow *made = each;
        // Both connections use the band as context and capture the Shadow by pointer. Each
        // animation step stores the new opacity and repaints the band.
        connect(each->fade, &QVariantAnimation::valueChanged, each->band, [made](const QVariant &value) {
            static_cast<ShadowBand *>(made->band)->opacity = value.toReal();
            made->band->update();
        });
        connect(each->fade, &QVariantAnimation::finished, each->band, [made] {
            // Only the end of a fade-out hides the band.
            if (made->fadingOut) {
                made->fadingOut = false;
                made->band->hide();
            }
        });
    }
    auto *band = static_cast<ShadowBand *>(each->band);
    band->upper = upper;
    band->lower = lower;
    band->update();
    // A newly coloured band shows at once if the current scroll position calls for it.
    updateShadows();
}

void FadingScrollView::setTopGradientUpperColor(const QColor &upper, const QColor &lower)
{
    setGradient(Band::Top, upper, lower);
}

void FadingScrollView::setBottomGradientUpperColor(const QColor &first, const QColor &second)
{
    // The arguments are passed swapped. setBottomFadeColor passes the edge colour first, so it
    // lands at the band's lower edge and fades upwards.
    setGradient(Band::Bottom, second, first);
}

void FadingScrollView::setTopFadeColor(const QColor &color)
{
    setTopGradientUpperColor(color, transparentTwin(color));
}

void FadingScrollView::setBottomFadeColor(const QColor &color)
{
    setBottomGradientUpperColor(color, transparentTwin(color));
}

void FadingScrollView::clearShadows()
{
    for (Shadow *each : { m_top, m_bottom }) {
        if (!each)
            continue;
        // With the fade stopped, fadingOut cleared and the band hidden, the next show fades in
        // from 0.
        each->fade->stop();
        each->fadingOut = false;
        each->band->hide();
    }
}

void FadingScrollView::updateShadows()
{
    if (!m_scrollArea)
        return;
    // Offsets and heights in pixels, from the vertical scroll bar. The bar changes when the content
    // scrolls or changes height; an owner may put another bar in place, which is watched from here on.
    QScrollBar *bar = m_scrollArea->verticalScrollBar();
    // UniqueConnection stops repeated calls from stacking duplicate connections.
    connect(bar, &QScrollBar::valueChanged, this, &FadingScrollView::updateShadows, Qt::UniqueConnection);
    connect(bar, &QScrollBar::rangeChanged, this, &FadingScrollView::updateShadows, Qt::UniqueConnection);
    const qreal offset = bar->value();
    const qreal visible = bar->pageStep();
    // Content height is the maximum plus the page step. Example: maximum 300, page 200 and value
    // 100 give content 500. The top band shows because 100 > 1, and the bottom band shows because
    // 500 > 300. At value 300, the bottom test 500 > 500 fails.
    const qreal content = qreal(bar->maximum()) + bar->pageStep();
    handleShadow(Band::Top, offset > 1.0);
    handleShadow(Band::Bottom, content > offset + visible);
}

void FadingScrollView::handleShadow(Band which, bool show)
{
    Shadow *each = shadow(which);
    if (!each)
        return;
    const bool top = which == Band::Top;
    // The height is rounded to whole pixels, and the duration is turned from seconds into
    // milliseconds, so 0.15 gives 150 ms.
    const int bandHeight = qRound(top ? m_topShadowHeight : m_bottomShadowHeight);
    const int duration = qRound((top ? m_topShadowAnimationDuration : m_bottomShadowAnimationDuration) * 1000);
    auto *band = static_cast<ShadowBand *>(each->band);
    QVariantAnimation *fade = each->fade;

    if (show) {
        // Placement is refreshed on every call, so a resize moves a band that is already showing.
        // A bottom band 10 high in a frame 200 high starts at y 190.
        band->setGeometry(0, top ? 0 : height() - bandHeight, width(), bandHeight);
        band->raise();
        // A band that is shown or fading in is left alone, so repeated scroll signals do not
        // restart its fade.
        if (!band->isHidden() && !each->fadingOut)
            return;
        // A band still fading out fades back in from where it is.
        const qreal from = !band->isHidden() ? band->opacity : 0.0;
        each->fadingOut = false;
        fade->stop();
        band->show();
        if (duration > 0) {
            fade->setDuration(duration);
            fade->setStartValue(from);
            fade->setEndValue(1.0);
            fade->start();
        } else {
            band->opacity = 1.0;
            band->update();
        }
        return;
    }

    // A band that does not show is never faded out: it would flash.
    if (band->isHidden() || each->fadingOut)
        return;
    fade->stop();
    if (duration > 0) {
        // fadingOut is set before the animation starts so that the finished handler hides the band
        // at the end.
        each->fadingOut = true;
        fade->setDuration(duration);
        fade->setStartValue(band->opacity);
        fade->setEndValue(0.0);
        fade->start();
    } else {
        band->hide();
    }
}

void FadingScrollView::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // Bands are placed from the frame's width and height, so they are laid out again after each
    // resize.
    updateShadows();
}
