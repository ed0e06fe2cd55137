// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

class QWidget;

// Keeps a window's title bar on the screen, frame included. The first time the window shows, where
// the program placed it or brought it back, its frame is moved wholly into its screen's free area once
// the window manager has framed it: a window placed before it shows can lose its frame on the way (a
// resize while the window manager is still framing it places the content, not the frame, at the
// position asked), and a frame restored from another screen may lie off this one. Each later time it
// shows (a restore after a minimise among them) it stays where the user put it, partly past an edge or
// across two screens, as long as its title bar can be reached; only one that cannot (a screen gone
// meanwhile) is moved in again.
//
// The frame is the native window's (QWindow::frameGeometry), whose margins follow the window manager's;
// the widget's own can keep margins measured while the window manager was still making the frame.
// Until a frame around the window is known the keeper looks again a while later, a bounded number of
// times (a window manager that draws no frame gives none).
class WindowFrameKeeper : public QObject
{
    Q_OBJECT
public:
    // Watches the window for its life. Nothing where the platform does not tell where windows are.
    static void keepOnScreen(QWidget *window);

    // Where a frame goes to lie within the free area: its top edge (the title bar) first, then as much
    // of its left edge and of its width as fits; a frame already within stays where it is.
    static QPoint keptTopLeft(const QRect &frame, const QRect &available);
    // Whether the title bar, the frame's top titleBarHeight pixels, can be reached on one of the free
    // areas: its whole height and a stretch of reachableWidth of it (all of a narrower one) within one.
    static bool titleBarReachable(const QRect &frame, int titleBarHeight, const QList<QRect> &availableAreas);
    static constexpr int reachableWidth = 100;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static constexpr int retryIntervalMs = 100;
    static constexpr int maximumRetries = 50;

    explicit WindowFrameKeeper(QWidget *window);
    void keep();

    QPointer<QWidget> m_window;
    bool m_shown = false;
    // Until the first showing has been kept: the window is where the program put it.
    bool m_placedByProgram = true;
    QTimer m_retry;
    int m_retries = 0;
};
