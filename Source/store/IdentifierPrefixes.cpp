// SPDX-License-Identifier: MIT
#include "store/IdentifierPrefixes.h"

#include <QUuid>

QString IdentifierPrefixes::newIdentifier(const QString &prefix)
{
    return prefix + newUuidString();
}

QString IdentifierPrefixes::newUuidString()
{
    // QUuid prints lower case; stored identifiers are upper case.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}
