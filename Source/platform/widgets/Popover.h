// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

// A popover: a popup window with an arrow that points at a rectangle of a host widget. It opens on the
// edge of that rectangle its caller prefers, or on the opposite edge when the screen has no room there,
// and is kept on the screen. An outside click, Esc, the host's window closing and the host going away
// all close it; `didClose` follows every closing, whatever caused it, once per showing.
//
// The popover itself is the frame of its content: it places the content widget in its body (the
// rectangle beside the arrow) and cuts its own shape, body with rounded corners and arrow, by a mask.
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

    // The content is owned by the popover and sized to its body; a previous content is deleted.
    void setContentWidget(QWidget *content);
    QWidget *contentWidget() const { return m_content; }

    // The fill of the body and arrow where the content does not paint (the palette's window colour at first).
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);

    // Opens the popover (or moves an open one) with its arrow at `anchor`, a rectangle in `host`'s
    // coordinates. A null host or a host without a window opens nothing.
    void showRelativeTo(const QRect &anchor, QWidget *host, Edge preferredEdge);

    // The edge chosen at the last showing, and the anchor it was chosen for.
    Edge edge() const { return m_edge; }
    QWidget *host() const { return m_host; }
    QRect anchorRect() const { return m_anchor; }

    // The body with its arrow, in the popover's own coordinates: the shape the mask cuts.
    QPainterPath outlinePath() const;
    // The body without the arrow, in the popover's own coordinates: where the content goes.
    QRect bodyRect() const;

    // Places a popover whose body is `bodySize` at `anchor` (screen coordinates) on a screen whose free
    // area is `available`.
    static Placement placement(const QRect &anchor, const QSize &bodySize, Edge preferredEdge, const QRect &available);

Q_SIGNALS:
    // Before each showing, while the popover is still hidden and the content in place.
    void willShow();
    void didShow();
    void didClose();

protected:
    void childEvent(QChildEvent *event) override;
    bool event(QEvent *event) override;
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
    void finishClosing();

    QPointer<QWidget> m_content;
    // Draws the frame along the outline, above the content.
    QWidget *m_frameLine = nullptr;
    QPointer<QWidget> m_host;
    QPointer<QWidget> m_hostWindow;
    QRect m_anchor;
    Edge m_preferredEdge = Edge::Below;
    Edge m_edge = Edge::Below;
    int m_arrowPosition = 0;
    QColor m_backgroundColor;
    bool m_open = false;
    bool m_placing = false;
};
