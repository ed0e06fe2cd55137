// SPDX-License-Identifier: MIT
#include "platform/widgets/Popover.h"

#include <QChildEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QHideEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>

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

// The frame line along the popover's outline, drawn above the content, which fills the body; the
// popover's mask keeps the inner half of the pen.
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
        painter.strokePath(static_cast<Popover *>(parentWidget())->outlinePath(), QPen(Popover::frameColor, 2));
    }
};

}

Popover::Popover(QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
    , m_backgroundColor(palette().color(QPalette::Window))
{
    setObjectName(QStringLiteral("Popover"));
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
    content->setParent(this);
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

    const QSize size = outerSize(bodySize, edge);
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

void Popover::place()
{
    if (m_placing)
        return;
    m_placing = true;
    const QRect anchor = anchorOnScreen();
    QScreen *screen = QGuiApplication::screenAt(anchor.center());
    if (!screen && m_host)
        screen = m_host->screen();
    const QRect available = screen ? screen->availableGeometry()
                                   : QRect(anchor.center() - QPoint(1 << 14, 1 << 14), QSize(1 << 15, 1 << 15));
    const Placement where = placement(anchor, bodySizeHint(), m_preferredEdge, available);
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
    const QRect body = bodyRect();
    QPainterPath path;
    path.addRoundedRect(QRectF(body), cornerRadius, cornerRadius);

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
    return path.united(tip);
}

void Popover::layoutContent()
{
    if (m_content)
        m_content->setGeometry(bodyRect());
    m_frameLine->setGeometry(rect());
    m_frameLine->raise();
    setMask(QRegion(outlinePath().toFillPolygon().toPolygon()));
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
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_backgroundColor);
    painter.drawPath(outlinePath());
}

void Popover::childEvent(QChildEvent *event)
{
    // A content taken out of the popover is no longer its content.
    if (event->type() == QEvent::ChildRemoved && event->child() == m_content)
        m_content = nullptr;
    QWidget::childEvent(event);
}

bool Popover::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_hostWindow && event->type() == QEvent::Hide && m_open)
        close();
    return QWidget::eventFilter(watched, event);
}

bool Popover::event(QEvent *event)
{
    // The content asks for another size: the frame follows, its arrow still at the anchor.
    if (event->type() == QEvent::LayoutRequest && m_open)
        place();
    return QWidget::event(event);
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
