// SPDX-License-Identifier: MIT
#include "library/DataExtensions.h"

namespace DataExtensions {

std::optional<QString> hexString(const QByteArray &data)
{
    if (data.isEmpty())
        return std::nullopt;
    return QString::fromLatin1(data.toHex().toUpper());
}

QString base64String(const QByteArray &data)
{
    return QString::fromLatin1(data.toBase64());
}

}
