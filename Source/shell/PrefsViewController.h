// SPDX-License-Identifier: MIT
#pragma once

#include <QTabWidget>

// Forward declarations are enough because this header only holds pointers to the panes.
class GeneralPrefsViewController;
class SoundsPrefsViewController;

// The preferences window's tabs: General and Sounds.
class PrefsViewController : public QTabWidget
{
    Q_OBJECT
public:
    explicit PrefsViewController(QWidget *parent = nullptr);

    GeneralPrefsViewController *generalPane() const { return m_general; }
    SoundsPrefsViewController *soundsPane() const { return m_sounds; }

private:
    // Set once in the constructor and never changed afterwards.
    GeneralPrefsViewController *m_general;
    SoundsPrefsViewController *m_sounds;
};
