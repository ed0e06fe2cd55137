// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Posted on the default notification centre, with no sender and no userInfo, after the user chose
// to download a version of a product that has helper programs, which must stop before it is
// replaced.
inline const QString VLSoftwareUpdateDeluxeQuitHelperAppsNotification
    = QStringLiteral("VLSoftwareUpdateDeluxeQuitHelperAppsNotification");
