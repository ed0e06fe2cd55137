// SPDX-License-Identifier: MIT
#include "shell/SoundsPrefsViewController.h"

#include "platform/LocalizedStrings.h"

SoundsPrefsViewController::SoundsPrefsViewController(QWidget *parent)
    : QWidget(parent)
{
    // The only setting made: assistive tools name the pane after the Sounds tab's localized title.
    setAccessibleName(localizedString(QStringLiteral("Application"),
        QStringLiteral("preferences-window.sounds-tab.title"), QStringLiteral("Sounds")));
}
