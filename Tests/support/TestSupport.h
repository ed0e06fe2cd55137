// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace TestSupport {

// Absolute path of a file under Tests/.
QString dataPath(const QString &relative);

}
