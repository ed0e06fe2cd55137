// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace DataExtensions {

// The bytes as upper-case hexadecimal digits without separators ("0AFF"); none for no bytes.
std::optional<QString> hexString(const QByteArray &data);
// The bytes in Base64 with the standard alphabet and padding.
QString base64String(const QByteArray &data);

// The byte at index, which must be valid.
quint8 byteAtIndex(const QByteArray &data, qsizetype index);
// A copy of data with count bytes from bytes appended.
QByteArray dataByAppendingBytes(const QByteArray &data, const void *bytes, qsizetype count);
void appendByte(QByteArray &data, quint8 byte);
// Deletes length bytes from location on; the range must lie within data.
void deleteBytesInRange(QByteArray &data, qsizetype location, qsizetype length);

}
