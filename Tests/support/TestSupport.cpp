// SPDX-License-Identifier: MIT
#include "support/TestSupport.h"

#include <QDir>

namespace TestSupport {

QString dataPath(const QString &relative)
{
    return QDir(QStringLiteral(LARKWAY_TEST_DATA)).filePath(relative);
}

}
