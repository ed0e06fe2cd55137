// SPDX-License-Identifier: MIT
#include "platform/widgets/Popover.h"

#include "platform/WindowSystem.h"

#include <QChildEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QHideEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Room for the rounded corners on both sides of the arrow.
constexpr int minimumBodySide = 2 * Popover::cornerRadius + Popover::arrowWidth;

bool isVertical(Popover::Edge edge)
{
    return edge == Popover::Edge::Below || edge == Popover::Edge::Above;
}

Popover::Edge opposite(Popover::Edge edge)
{
    switch (edge) {
    case Popover::Edge::Below:
        return Popover::Edge::Above;
    case Popover::Edge::Above:
        return Popover::Edge::Below;
    case Popover::Edge::Left:
        return Popover::Edge::Right;
    case Popover::Edge::Right:
        return Popover::Edge::Left;
    }
    return edge;
}

QSize outerSize(const QSize &body, Popover::Edge edge)
{
    return isVertical(edge) ? QSize(body.width(), body.height() + Popover::arrowLength)
                            : QSize(body.width() + Popover::arrowLength, body.height());
}

// The frame's top left with its arrow tip on the anchor's edge, centred on it.
QPoint hangingOrigin(const QRect &anchor, const QSize &frame, Popover::Edge edge)
{
    const QPoint centre(anchor.x() + anchor.width() / 2, anchor.y() + anchor.height() / 2);
    switch (edge) {
    case Popover::Edge::Below:
        return { centre.x() - frame.width() / 2, anchor.y() + anchor.height() };
    case Popover::Edge::Above:
        return { centre.x() - frame.width() / 2, anchor.y() - frame.height() };
    case Popover::Edge::Right:
        return { anchor.x() + anchor.width(), centre.y() - frame.height() / 2 };
    case Popover::Edge::Left:
        return { anchor.x() - frame.width(), centre.y() - frame.height() / 2 };
    }
    return {};
}

// Room between the anchor and the screen's edge on that side.
int room(const QRect &anchor, const QRect &available, Popover::Edge edge)
{
    switch (edge) {
    case Popover::Edge::Below:
        return available.y() + available.height() - (anchor.y() + anchor.height());
    case Popover::Edge::Above:
        return anchor.y() - available.y();
    case Popover::Edge::Right:
        return available.x() + available.width() - (anchor.x() + anchor.width());
    case Popover::Edge::Left:
        return anchor.x() - available.x();
    }
    return 0;
}

int needed(const QSize &frame, Popover::Edge edge)
{
    return isVertical(edge) ? frame.height() : frame.width();
}

int keptWithin(int origin, int length, int start, int available)
{
    return qMax(start, qMin(origin, start + available - length));
}

// The body made small enough for the frame to fit the room on that edge and across it, but never
// smaller than a body can be.
QSize fittedBody(const QSize &body, int roomOnEdge, const QRect &available, Popover::Edge edge)
{
    const int along = qMax(minimumBodySide, roomOnEdge - Popover::arrowLength);
    if (isVertical(edge))
        return { qMax(minimumBodySide, qMin(body.width(), available.width())), qMin(body.height(), along) };
    return { qMin(body.width(), along), qMax(minimumBodySide, qMin(body.height(), available.height())) };
}

// The frame line along the popover's outline, drawn above the content, which fills the body; only
// the inner half of the pen is kept, inside the outline.
class PopoverFrameLine : public QWidget
{
public:
    explicit PopoverFrameLine(Popover *popover)
        : QWidget(popover)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath outline = static_cast<Popover *>(parentWidget())->outlinePath();
        painter.setClipPath(outline);
        painter.strokePath(outline, QPen(Popover::frameColor, 2));
    }
};

}

Popover::Popover(QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
    , m_backgroundColor(palette().color(QPalette::Window))
{
    setObjectName(QStringLiteral("Popover"));
    // Under a Wayland compositor a mask shapes only where clicks go: what lies outside the outline
    // must be see-through pixels, else the window's background shows there. Where the mask cuts the
    // window (X11) the body stays opaque: without a compositor, see-through pixels at the rounded
    // edges would show black.
    if (!WindowSystem::masksCutWhatShows())
        setAttribute(Qt::WA_TranslucentBackground);
    m_scroller = new QScrollArea(this);
    m_scroller->setObjectName(QStringLiteral("popoverScroller"));
    m_scroller->setFrameShape(QFrame::NoFrame);
    m_scroller->setWidgetResizable(true);
    // Tab goes through the content; the scroll area brings the focused control into view.
    m_scroller->setFocusPolicy(Qt::NoFocus);
    // The popover and the content paint the body; the scroll area shows them through.
    m_scroller->setAutoFillBackground(false);
    m_scroller->viewport()->setAutoFillBackground(false);
    m_holder = new QWidget;
    m_holder->setObjectName(QStringLiteral("popoverContentHolder"));
    auto *layout = new QVBoxLayout(m_holder);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroller->setWidget(m_holder);
    // The scroll area has its widget fill its background; here the popover's body shows through.
    m_holder->setAutoFillBackground(false);
    m_holder->installEventFilter(this);
    m_frameLine = new PopoverFrameLine(this);
}

Popover::~Popover()
{
    if (m_open) {
        m_open = false;
        Q_EMIT didClose();
    }
}

void Popover::setContentWidget(QWidget *content)
{
    if (m_content == content)
        return;
    delete m_content;
    m_content = content;
    if (!content)
        return;
    m_holder->layout()->addWidget(content);
    layoutContent();
    content->show();
    if (m_open)
        place();
}

void Popover::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void Popover::setArrowColor(const QColor &color)
{
    m_arrowColor = color;
    update();
}

void Popover::showRelativeTo(const QRect &anchor, QWidget *host, Edge preferredEdge)
{
    if (!host || !host->window())
        return;
    setHost(host);
    m_anchor = anchor;
    m_preferredEdge = preferredEdge;
    if (m_open) {
        place();
        return;
    }
    setAttribute(Qt::WA_NoMouseReplay, false);
    Q_EMIT willShow();
    place();
    m_open = true;
    show();
    Q_EMIT didShow();
}

void Popover::setHost(QWidget *host)
{
    if (m_host == host)
        return;
    if (m_host)
        disconnect(m_host, nullptr, this, nullptr);
    if (m_hostWindow)
        m_hostWindow->removeEventFilter(this);
    m_host = host;
    m_hostWindow = host->window();
    m_hostWindow->installEventFilter(this);
    // A host that goes away takes the popover's anchor with it.
    connect(host, &QObject::destroyed, this, [this] {
        if (m_open)
            close();
    });
}

QRect Popover::anchorOnScreen() const
{
    if (!m_host)
        return {};
    return { m_host->mapToGlobal(m_anchor.topLeft()), m_anchor.size() };
}

QSize Popover::bodySizeHint() const
{
    QSize size(minimumBodySide, minimumBodySide);
    if (m_content) {
        const QSize wanted = m_content->sizeHint()
                                 .expandedTo(m_content->minimumSizeHint())
                                 .expandedTo(m_content->minimumSize())
                                 .boundedTo(m_content->maximumSize());
        size = size.expandedTo(wanted);
    }
    return size;
}

Popover::Placement Popover::placement(
    const QRect &anchor, const QSize &bodySize, Edge preferredEdge, const QRect &available)
{
    Edge edge = preferredEdge;
    const QSize preferredFrame = outerSize(bodySize, preferredEdge);
    if (room(anchor, available, preferredEdge) < needed(preferredFrame, preferredEdge)) {
        const Edge other = opposite(preferredEdge);
        const int otherRoom = room(anchor, available, other);
        // The opposite edge when it has room, or more room than the preferred one.
        if (otherRoom >= needed(outerSize(bodySize, other), other)
            || otherRoom > room(anchor, available, preferredEdge))
            edge = other;
    }

    // Short of room on that edge too: a smaller body, whose content scrolls.
    const QSize size = outerSize(fittedBody(bodySize, room(anchor, available, edge), available, edge), edge);
    QPoint origin = hangingOrigin(anchor, size, edge);
    origin.setX(keptWithin(origin.x(), size.width(), available.x(), available.width()));
    origin.setY(keptWithin(origin.y(), size.height(), available.y(), available.height()));

    Placement result;
    result.frame = QRect(origin, size);
    result.edge = edge;
    // The tip points at the anchor's centre but stays clear of the rounded corners.
    const int length = isVertical(edge) ? size.width() : size.height();
    const int centre = isVertical(edge) ? anchor.x() + anchor.width() / 2 - origin.x()
                                        : anchor.y() + anchor.height() / 2 - origin.y();
    const int margin = cornerRadius + arrowWidth / 2;
    result.arrowPosition = length < 2 * margin ? length / 2 : qBound(margin, centre, length - margin);
    return result;
}

QRect Popover::availableRoom(const QRect &anchor) const
{
    // Where the platform does not tell where windows are (Wayland), the host's window is the only
    // room known to be on the screen; the compositor places the popover relative to it.
    if (!WindowSystem::positionsWindows() && m_hostWindow)
        return { m_hostWindow->mapToGlobal(QPoint(0, 0)), m_hostWindow->size() };
    QScreen *screen = QGuiApplication::screenAt(anchor.center());
    if (!screen && m_host)
        screen = m_host->screen();
    return screen ? screen->availableGeometry()
                  : QRect(anchor.center() - QPoint(1 << 14, 1 << 14), QSize(1 << 15, 1 << 15));
}

void Popover::place()
{
    if (m_placing)
        return;
    m_placing = true;
    const QRect anchor = anchorOnScreen();
    const QRect room = availableRoom(anchor);
    const QSize wanted = bodySizeHint();
    Placement where = placement(anchor, wanted, m_preferredEdge, room);
    // A body made shorter (or narrower) than its content takes a scroll bar across it: room for that
    // too, where there is some.
    const QSize body = isVertical(where.edge) ? where.frame.size() - QSize(0, arrowLength)
                                              : where.frame.size() - QSize(arrowLength, 0);
    const int bar = m_scroller->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroller);
    QSize widened = wanted;
    if (body.height() < wanted.height())
        widened.rwidth() += bar;
    if (body.width() < wanted.width())
        widened.rheight() += bar;
    if (widened != wanted)
        where = placement(anchor, widened, m_preferredEdge, room);
    m_edge = where.edge;
    m_arrowPosition = where.arrowPosition;
    setGeometry(where.frame);
    layoutContent();
    m_placing = false;
}

QRect Popover::bodyRect() const
{
    const QRect all = rect();
    switch (m_edge) {
    case Edge::Below:
        return all.adjusted(0, arrowLength, 0, 0);
    case Edge::Above:
        return all.adjusted(0, 0, 0, -arrowLength);
    case Edge::Right:
        return all.adjusted(arrowLength, 0, 0, 0);
    case Edge::Left:
        return all.adjusted(0, 0, -arrowLength, 0);
    }
    return all;
}

QPainterPath Popover::outlinePath() const
{
    QPainterPath path;
    path.addRoundedRect(QRectF(bodyRect()), cornerRadius, cornerRadius);
    return path.united(arrowPath());
}

QPainterPath Popover::arrowPath() const
{
    const QRect body = bodyRect();
    // The arrow's base reaches one pixel into the body so the two shapes join without a seam.
    const qreal half = arrowWidth / 2.0;
    const qreal at = m_arrowPosition;
    QPolygonF arrow;
    switch (m_edge) {
    case Edge::Below:
        arrow << QPointF(at, 0) << QPointF(at + half, arrowLength + 1) << QPointF(at - half, arrowLength + 1);
        break;
    case Edge::Above:
        arrow << QPointF(at, height()) << QPointF(at - half, body.height() - 1)
              << QPointF(at + half, body.height() - 1);
        break;
    case Edge::Right:
        arrow << QPointF(0, at) << QPointF(arrowLength + 1, at - half) << QPointF(arrowLength + 1, at + half);
        break;
    case Edge::Left:
        arrow << QPointF(width(), at) << QPointF(body.width() - 1, at + half) << QPointF(body.width() - 1, at - half);
        break;
    }
    QPainterPath tip;
    tip.addPolygon(arrow);
    tip.closeSubpath();
    return tip;
}

void Popover::layoutContent()
{
    const QRect body = bodyRect();
    const QRegion outline(outlinePath().toFillPolygon().toPolygon());
    m_scroller->setGeometry(body);
    // A content that paints all of its rectangle keeps to the rounded corners also where the window's
    // mask does not cut what is drawn (Wayland).
    m_scroller->setMask(outline.translated(-body.topLeft()));
    m_frameLine->setGeometry(rect());
    m_frameLine->raise();
    setMask(outline);
    update();
}

void Popover::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutContent();
}

void Popover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_backgroundColor);
    painter.drawPath(outlinePath());
    if (m_arrowColor.isValid()) {
        painter.setBrush(m_arrowColor);
        painter.drawPath(arrowPath());
    }
}

bool Popover::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_hostWindow && event->type() == QEvent::Hide && m_open)
        close();
    if (watched == m_holder) {
        // A content taken out of the popover is no longer its content.
        if (event->type() == QEvent::ChildRemoved && static_cast<QChildEvent *>(event)->child() == m_content)
            m_content = nullptr;
        // The content asks for another size: the frame follows, its arrow still at the anchor.
        if (event->type() == QEvent::LayoutRequest && m_open)
            place();
    }
    return QWidget::eventFilter(watched, event);
}

void Popover::mousePressEvent(QMouseEvent *event)
{
    // A click on the anchor closes the popover and stops there, so a button that opens it does not at
    // once open it again.
    const QPoint global = event->globalPosition().toPoint();
    if (!rect().contains(event->position().toPoint()) && anchorOnScreen().contains(global))
        setAttribute(Qt::WA_NoMouseReplay, true);
    QWidget::mousePressEvent(event);
}

void Popover::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    finishClosing();
}

void Popover::finishClosing()
{
    if (!m_open)
        return;
    m_open = false;
    Q_EMIT didClose();
}
