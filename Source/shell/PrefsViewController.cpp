// SPDX-License-Identifier: MIT
#include "shell/PrefsViewController.h"

#include "platform/LocalizedStrings.h"
#include "shell/GeneralPrefsViewController.h"
#include "shell/SoundsPrefsViewController.h"

// Both panes are made here as children of this widget; addTab then places each in the tab stack,
// which owns them from then on.
PrefsViewController::PrefsViewController(QWidget *parent)
    : QTabWidget(parent)
    , m_general(new GeneralPrefsViewController(this))
    , m_sounds(new SoundsPrefsViewController(this))
{
    const QString table = QStringLiteral("Application");
    // The tabs take the order of the addTab calls: General at index 0, Sounds at index 1.
    addTab(m_general,
        localizedString(table, QStringLiteral("preferences-window.general-tab.title"), QStringLiteral("General")));
    addTab(m_sounds,
        localizedString(table, QStringLiteral("preferences-window.sounds-tab.title"), QStringLiteral("Sounds")));
    setAccessibleName(localizedString(
        table, QStringLiteral("preferences-window.tabs.accessibility-name"), QStringLiteral("Preferences")));
}
