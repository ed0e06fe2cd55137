// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace TestSupport {

// The built larkway-helper, its name on the session bus and its autostart entry.
QString builtHelperProgram();
inline const QString HelperBusName = QStringLiteral("com.vestrel.LarkwayHelper");
QString helperAutostartEntry();

// Waits up to 20 s until a helper holds its bus name, or none does; false when that did not come.
bool waitUntilHelperRunsIs(bool running);
// Asks a running helper to quit, waits until it has, and removes its autostart entry.
bool stopHelper();
// True once the process has ended (gone, or a zombie not yet reaped).
bool processEnded(int pid);

}
