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

}
