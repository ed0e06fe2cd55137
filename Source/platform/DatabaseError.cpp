// SPDX-License-Identifier: MIT
#include "platform/DatabaseError.h"

QString DatabaseError::description() const
{
    QString text = QStringLiteral("Error Domain=ObjectDatabase Code=%1 \"%2\"").arg(code).arg(message);
    if (!path.isEmpty())
        text += QStringLiteral(" UserInfo={path=%1}").arg(path);
    return text;
}
