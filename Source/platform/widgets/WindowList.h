// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

// The program's visible top-level windows from front to back. A window comes to the front when it
// is shown or activated; windows never activated since they appeared keep the order they came in.
class WindowList : public QObject
{
    Q_OBJECT
public:
    static WindowList &shared();

    static QList<QWidget *> orderedWindows() { return shared().windows(); }
    QList<QWidget *> windows() const;

    // Puts a window in front, as activating it does (for callers that cannot wait for activation).
    void bringToFront(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    WindowList();
    QList<QPointer<QWidget>> m_order;
};
