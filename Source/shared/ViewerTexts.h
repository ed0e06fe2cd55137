// SPDX-License-Identifier: MIT
#pragma once

#include "platform/LocalizedStrings.h"

#include <QString>

// The localised texts of the viewer window and its panes, from the "Viewer" and "Application" tables.
namespace ViewerTexts {

inline QString viewer(const char *key, const char *defaultText)
{
    return localizedString(QStringLiteral("Viewer"), QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

inline QString application(const char *key, const char *defaultText)
{
    return localizedString(QStringLiteral("Application"), QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

}
