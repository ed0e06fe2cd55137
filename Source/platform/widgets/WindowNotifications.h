// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Posted on the default NotificationCenter by a window about to close, with the window as sender.
struct WindowNotifications
{
    static inline const QString WillClose = QStringLiteral("NSWindowWillCloseNotification");
};
