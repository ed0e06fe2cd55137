// SPDX-License-Identifier: MIT
#pragma once

#include <QMargins>
#include <QObject>

class QString;
class QWidget;

// Makes a small window belong to another window as a sheet: transient for it (the window manager
// keeps it above its window and shows it as that window's dialog), modal to it, titled with what it
// shows, at the size its content gives it, without minimise, maximise or close buttons (it closes
// itself, or by its own buttons), and centred on the window's frame within the screen's free area,
// again when its size changes and once the window manager has framed it; where the user moves it, it
// stays. Where the compositor places windows (Wayland) it places it.
class SheetWindow : public QObject
{
    Q_OBJECT
public:
    // Reparents sheet to the window that widget is in and keeps it centred on it; nothing without one.
    static void attach(QWidget *sheet, QWidget *widget, const QString &title);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit SheetWindow(QWidget *sheet);
    void centre();

    QWidget *m_sheet;
    // The frame of the sheet's own that it was last centred by; none while it had none yet.
    QMargins m_centredMargins;
};
