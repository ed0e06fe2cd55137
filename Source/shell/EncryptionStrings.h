// SPDX-License-Identifier: MIT
#pragma once

#include "platform/LocalizedStrings.h"

// A text of the "Encryption" string table, which the password dialogs and the unlock alerts use.
inline QString encryptionString(const char *key, const char *defaultText)
{
    return localizedString(QStringLiteral("Encryption"), QString::fromLatin1(key), QString::fromUtf8(defaultText));
}
