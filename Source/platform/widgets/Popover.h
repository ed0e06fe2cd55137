// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

class QScrollArea;

// A popover: a popup window with an arrow that points at a rectangle of a host widget. It opens on the
// edge of that rectangle its caller prefers, or on the opposite edge when there is no room there, and
// is kept within that room: the screen's free area where the platform tells where windows are, else
// (Wayland) the host's window. Where even the roomier edge is short of room, the body is made smaller
// and its content scrolls. An outside click, Esc, the host's window closing and the host going away
// all close it; `didClose` follows every closing, whatever caused it, once per showing.
//
// The popover itself is the frame of its content: it places the content widget in its body (the
// rectangle beside the arrow) and paints its shape, body with rounded corners and arrow, on a
// translucent window. A mask cuts the same shape: it takes the clicks outside it away from the
// popover, and on an X server without a compositor it is what gives the window its shape.
class Popover : public QWidget
{
    Q_OBJECT
public:
    // The side of the anchor rectangle the popover opens on.
    enum class Edge
    {
        Below,
        Above,
        Left,
        Right,
    };
    Q_ENUM(Edge)

    // Where a popover goes: its frame in screen coordinates, the edge it ended on and, along that edge,
    // where the arrow's tip lies in the frame's own coordinates (x for Below and Above, y for Left and Right).
    struct Placement
    {
        QRect frame;
        Edge edge = Edge::Below;
        int arrowPosition = 0;
        bool operator==(const Placement &) const = default;
    };

    static constexpr int arrowLength = 9;
    static constexpr int arrowWidth = 18;
    static constexpr int cornerRadius = 6;
    // A thin frame along the outline sets the popover off from a window of its colour.
    static inline const QColor frameColor = QColor(0, 0, 0, 90);

    // The parent (usually the host) keeps the popover alive; a popover without one may be deleted on close.
    explicit Popover(QWidget *parent = nullptr);
    ~Popover() override;

    // The content is owned by the popover and fills its body, scrolling where the body is smaller than
    // the content's minimum size; a previous content is deleted.
    void setContentWidget(QWidget *content);
    QWidget *contentWidget() const { return m_content; }

    // The fill of the body and arrow where the content does not paint (the palette's window colour at first).
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    // The arrow's own fill, for a content whose edge beside the arrow shows another colour than the
    // body's fill; none (at first): the body's.
    QColor arrowColor() const { return m_arrowColor; }
    void setArrowColor(const QColor &color);

    // Opens the popover (or moves an open one) with its arrow at `anchor`, a rectangle in `host`'s
    // coordinates. A null host or a host without a window opens nothing.
    void showRelativeTo(const QRect &anchor, QWidget *host, Edge preferredEdge);

    // The edge chosen at the last showing, and the anchor it was chosen for.
    Edge edge() const { return m_edge; }
    QWidget *host() const { return m_host; }
    QRect anchorRect() const { return m_anchor; }

    // The body with its arrow, in the popover's own coordinates: the shape the mask cuts.
    QPainterPath outlinePath() const;
    // The arrow alone, its base reaching a pixel into the body.
    QPainterPath arrowPath() const;
    // The body without the arrow, in the popover's own coordinates: where the content goes.
    QRect bodyRect() const;

    // Places a popover whose body would be `bodySize` at `anchor` within `available`, the room it may
    // take (both in screen coordinates). The frame is smaller than the body and its arrow where the
    // room is, down to the least a body can be.
    static Placement placement(const QRect &anchor, const QSize &bodySize, Edge preferredEdge, const QRect &available);

Q_SIGNALS:
    // Before each showing, while the popover is still hidden and the content in place.
    void willShow();
    void didShow();
    void didClose();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setHost(QWidget *host);
    void place();
    void layoutContent();
    QSize bodySizeHint() const;
    QRect anchorOnScreen() const;
    QRect availableRoom(const QRect &anchor) const;
    void finishClosing();

    QPointer<QWidget> m_content;
    // Holds the content in the body; scrolls it when the body is smaller than it. The content lies in a
    // holder that the scroll area owns, so that a content taken elsewhere leaves the scroll area whole.
    QScrollArea *m_scroller = nullptr;
    QWidget *m_holder = nullptr;
    // Draws the frame along the outline, above the content.
    QWidget *m_frameLine = nullptr;
    QPointer<QWidget> m_host;
    QPointer<QWidget> m_hostWindow;
    QRect m_anchor;
    Edge m_preferredEdge = Edge::Below;
    Edge m_edge = Edge::Below;
    int m_arrowPosition = 0;
    QColor m_backgroundColor;
    QColor m_arrowColor;
    bool m_open = false;
    bool m_placing = false;
};
