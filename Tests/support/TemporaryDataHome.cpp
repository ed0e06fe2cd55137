// SPDX-License-Identifier: MIT
#include "support/TemporaryDataHome.h"

#include <QFile>

namespace TestSupport {

TemporaryDataHome::TemporaryDataHome()
{
    use();
}

void TemporaryDataHome::use() const
{
    // Sets the variable for the whole process, replacing whatever another fixture put there.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path()));
}

}
