// SPDX-License-Identifier: MIT
#pragma once

#include <QPointer>
#include <QWidget>

// The frame of the helper's quick-entry form. As a popover it is a frameless window that hangs
// below (or, with no room there, above) an anchor on the screen, usually the tray icon; with the
// transient behaviour it closes when another window of the program, or of another program, takes
// the focus. Detached it is a small ordinary window that stays until the user closes it.
class StatusPopover : public QWidget
{
    Q_OBJECT
public:
    enum class Behavior
    {
        ApplicationDefined, // closes only when told to
        Transient, // also closes when it loses the focus
    };

    explicit StatusPopover(QWidget *parent = nullptr);

    // The content is shown inside and owned by the popover.
    void setContentView(QWidget *content);
    QWidget *contentView() const { return m_content; }

    Behavior behavior() const { return m_behavior; }
    void setBehavior(Behavior behavior) { m_behavior = behavior; }

    // Turns the popover into a small titled window (true) or back into a popover.
    void setDetached(bool detached);
    bool isDetached() const { return m_detached; }

    bool isShown() const { return isVisible(); }
    // Shows the popover hanging from the anchor, a rectangle in global coordinates, kept on the
    // anchor's screen.
    void showRelativeToRect(const QRect &anchor);
    // Shows the popover below the point (the mouse cursor when the anchor is not known).
    void showAtPoint(const QPoint &point);
    // Closes the popover; nothing when it is not shown.
    void performClose();

    // Where a popover of this size hangs from the anchor on a screen with this free area.
    static QPoint placement(const QRect &anchor, const QSize &size, const QRect &available);

Q_SIGNALS:
    // Before every showing, while the popover is still hidden: the content refreshes itself.
    void willShow();
    // After the popover has been shown.
    void didShow();
    void didClose();

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void present(const QPoint &topLeft);
    void closeIfFocusLeft();

    QPointer<QWidget> m_content;
    Behavior m_behavior = Behavior::ApplicationDefined;
    bool m_detached = false;
};
