// SPDX-License-Identifier: MIT
#pragma once

#include <QMainWindow>

#include <functional>

class QAction;
class QMenu;

// What the program's windows do alike, as their own controllers: the window keeps its title bar on
// the screen each time it shows, asks before it closes and tells once that it closed, tells when it
// becomes or stops being the active window and when it is minimised; its menus are validated each
// time they open; Ctrl+Tab and Ctrl+Shift+Tab move the focus on from any control, as they leave an
// entry's text.
class WindowControllerBase : public QMainWindow
{
    Q_OBJECT
public:
    explicit WindowControllerBase(QWidget *parent = nullptr);

    // Each time the menu opens, every item of it that is a command (no separator, no submenu) is
    // enabled as validate answers; an item runs its command only when it validates then too (a key
    // equivalent does not open the menu). Once the menu closes its items are enabled again, so that
    // a key equivalent is not held back by the state the menu last showed. The window whose menu
    // opens is the front one, even before the window manager's activation of it arrives: the
    // application's items act on it. Answers the menu.
    QMenu *validatedMenu(QMenu *menu, std::function<bool(QAction *)> validate);

    // True once the window has closed; it closes only once.
    bool isClosed() const { return m_closed; }

protected:
    // False keeps the window open.
    virtual bool windowShouldClose() { return true; }
    // The window closes: the last word before it goes.
    virtual void windowWillClose() { }
    virtual void windowDidBecomeKey() { }
    virtual void windowDidResignKey() { }
    virtual void windowWillMiniaturize() { }

    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_closed = false;
};
