// SPDX-License-Identifier: MIT
#pragma once

#include "shared/widgets/PopoverBackgroundView.h"

#include <QPointer>
#include <QWidget>

// The content of a popover that has a colour of its own. When it is first placed in a window, before that
// window shows, it puts a `PopoverBackgroundView` behind everything the window holds, sized with the
// window, so the fill covers the whole popover, arrow included. It does so once in its life; a later move
// to another window leaves the background where it is.
class PopoverContentView : public QWidget
{
    Q_OBJECT
public:
    explicit PopoverContentView(QWidget *parent = nullptr);

    PopoverBackgroundView *backgroundView() const { return m_backgroundView; }
    void setBackgroundView(PopoverBackgroundView *view) { m_backgroundView = view; }

    // Repaints the background in the colour; before the background exists nothing happens and the colour
    // is not kept.
    void specifyBackgroundColor(const QColor &color);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void insertBackgroundIfNeeded();

    QPointer<PopoverBackgroundView> m_backgroundView;
};
