// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// What the update checkers know of the program they check.
struct SoftwareUpdateBundle
{
    QString executable; // the product's name in the versions lists
    QString shortVersion; // the running version, "1.2.3"
    QString iconFile; // the path of the program's icon

    // Larkway itself: the product "Larkway" (whatever the binary is called) at the built version.
    static SoftwareUpdateBundle mainBundle()
    {
        return { QStringLiteral("Larkway"), QStringLiteral(LARKWAY_VERSION),
            QStringLiteral(":/icons/com.vestrel.Larkway.svg") };
    }
};
