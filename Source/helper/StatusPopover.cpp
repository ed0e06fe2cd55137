// SPDX-License-Identifier: MIT
#include "helper/StatusPopover.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int anchorGap = 4;

Qt::WindowFlags popoverFlags()
{
    // Frameless and kept above other windows while it hangs from its anchor; setDetached swaps
    // these flags for a plain window.
    return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
}

}

StatusPopover::StatusPopover(QWidget *parent)
    : QWidget(parent, popoverFlags())
{
    auto *layout = new QVBoxLayout(this);
    // No margins, so the content fills the frame.
    layout->setContentsMargins(0, 0, 0, 0);
    setWindowTitle(QStringLiteral("Larkway Helper"));
}

void StatusPopover::setContentView(QWidget *content)
{
    // Setting the same view again must not delete it.
    if (m_content == content)
        return;
    // The popover owns its content, so the previous view is deleted; a null content just empties
    // the frame.
    delete m_content;
    m_content = content;
    if (content)
        layout()->addWidget(content);
}

void StatusPopover::setDetached(bool detached)
{
    if (m_detached == detached)
        return;
    m_detached = detached;
    const bool visible = isVisible();
    // Changing window flags hides the widget, so a popover that was visible is shown again
    // afterwards.
    setWindowFlags(detached ? Qt::WindowFlags(Qt::Window) : popoverFlags());
    if (visible)
        show();
}

QPoint StatusPopover::placement(const QRect &anchor, const QSize &size, const QRect &available)
{
    // Example: an anchor at x 100, y 0, 22 by 22, a popover of 360 by 300 and a free area of 1920
    // by 1050. Then x = 100 + 11 − 180 = −69 and y = 21 + 1 + 4 = 26. Below fits, and x is clamped
    // to 0, giving (0, 26).
    int x = anchor.x() + anchor.width() / 2 - size.width() / 2;
    int y = anchor.bottom() + 1 + anchorGap;
    // A panel at the bottom of the screen: hang above the anchor instead.
    if (y + size.height() > available.bottom() + 1 && anchor.top() - anchorGap - size.height() >= available.top())
        y = anchor.top() - anchorGap - size.height();
    // QRect's right and bottom lie one pixel inside the edge, hence the +1. qMax keeps the upper
    // bound from passing the lower one, so a popover larger than the area is pinned to its left
    // and top.
    x = qBound(available.left(), x, qMax(available.left(), available.right() + 1 - size.width()));
    y = qBound(available.top(), y, qMax(available.top(), available.bottom() + 1 - size.height()));
    return { x, y };
}

void StatusPopover::showRelativeToRect(const QRect &anchor)
{
    QScreen *screen = QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen at all, the area is made so large that no clamping takes place.
    const QRect available = screen ? screen->availableGeometry() : QRect(anchor.topLeft(), QSize(1 << 15, 1 << 15));
    // The size is never smaller than the content's minimum.
    present(placement(anchor, sizeHint().expandedTo(minimumSizeHint()), available));
}

void StatusPopover::showAtPoint(const QPoint &point)
{
    // With a one-pixel anchor the popover is centred on the point and starts five pixels below it.
    showRelativeToRect(QRect(point, QSize(1, 1)));
}

void StatusPopover::present(const QPoint &topLeft)
{
    // Emitted before adjustSize, so whatever the content changes while refreshing, such as a shown
    // message, is counted in the size.
    Q_EMIT willShow();
    adjustSize();
    // A detached window is left where it is.
    if (!m_detached)
        move(topLeft);
    show();
    raise();
    // Activation matters for the transient behaviour: only a window that had the focus can lose
    // it.
    activateWindow();
    Q_EMIT didShow();
}

void StatusPopover::performClose()
{
    if (isVisible())
        close();
}

void StatusPopover::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // didClose follows only a close that went through.
    if (event->isAccepted())
        Q_EMIT didClose();
}

void StatusPopover::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && m_behavior == Behavior::Transient
        && !m_detached && isVisible()) {
        // A menu opened from the form takes the focus for a moment: look again once it has settled.
        QTimer::singleShot(0, this, &StatusPopover::closeIfFocusLeft);
    }
}

void StatusPopover::closeIfFocusLeft()
{
    // The popover stays when it is already hidden, has the focus back, or a pop-up such as the
    // journal chooser or the action menu is open.
    if (!isVisible() || isActiveWindow() || QApplication::activePopupWidget())
        return;
    performClose();
}

void StatusPopover::keyPressEvent(QKeyEvent *event)
{
    // A detached window does not close on Escape; the key goes to the default handling.
    if (event->key() == Qt::Key_Escape && !m_detached) {
        performClose();
        return;
    }
    QWidget::keyPressEvent(event);
}
