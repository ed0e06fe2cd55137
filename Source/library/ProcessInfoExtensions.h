// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace ProcessInfoExtensions {

// True when a mains power supply reports that it is online, as the kernel lists supplies under
// powerSupplyDirectory; false when there is no such information (no mains supply listed).
bool systemUsingACAdapter(const QString &powerSupplyDirectory = QStringLiteral("/sys/class/power_supply"));

}
