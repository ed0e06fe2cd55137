// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class PrefsViewController;

// The preferences window: its tabs in a PrefsViewController. Made once and kept; closing it only
// hides it. The first window made in a run is centred on its screen's free area; later showings
// leave it where the user put it.
class PrefsWindowController : public QWidget
{
    Q_OBJECT
public:
    explicit PrefsWindowController(QWidget *parent = nullptr);
    ~PrefsWindowController() override;

    PrefsViewController *contentViewController() const { return m_content; }
    // Shows the window in front.
    void showWindow();

private:
    void windowDidLoad();

    PrefsViewController *m_content;
};
