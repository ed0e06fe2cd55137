// SPDX-License-Identifier: MIT
#include "library/DataExtensions.h"

namespace DataExtensions {

std::optional<QString> hexString(const QByteArray &data)
{
    if (data.isEmpty())
        return std::nullopt;
    // toHex gives lower-case digits, hence the toUpper.
    return QString::fromLatin1(data.toHex().toUpper());
}

QString base64String(const QByteArray &data)
{
    return QString::fromLatin1(data.toBase64());
}

quint8 byteAtIndex(const QByteArray &data, qsizetype index)
{
    // The cast makes bytes above 127 come out as 128 to 255 instead of negative values.
    return static_cast<quint8>(data.at(index));
}

QByteArray dataByAppendingBytes(const QByteArray &data, const void *bytes, qsizetype count)
{
    QByteArray copy = data;
    copy.append(static_cast<const char *>(bytes), count);
    return copy;
}

void appendByte(QByteArray &data, quint8 byte)
{
    data.append(static_cast<char>(byte));
}

void deleteBytesInRange(QByteArray &data, qsizetype location, qsizetype length)
{
    // Q_ASSERT checks the range only in debug builds. Release builds pass it straight to remove.
    Q_ASSERT(location >= 0 && length >= 0 && location + length <= data.size());
    data.remove(location, length);
}

}
