// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The two values of the library's yes/no settings.
struct SettingsValues
{
    static QString yes() { return QStringLiteral("yes"); }
    static QString no() { return QStringLiteral("no"); }
};
