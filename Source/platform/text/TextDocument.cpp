// SPDX-License-Identifier: MIT
#include "platform/text/TextDocument.h"

#include "platform/text/TextLimits.h"

TextDocument::TextDocument(QObject *parent)
    : QTextDocument(parent)
{ }

QVariant TextDocument::loadResource(int type, const QUrl &name)
{
    // Only data: image URLs are handled. Everything else yields an empty QVariant and never
    // reaches the base loader.
    if (type != ImageResource || name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0)
        return {};
    // data:[<media type>][;base64],<data>; only base64 images are worth decoding.
    const QByteArray path = name.path(QUrl::FullyEncoded).toLatin1();
    const qsizetype comma = path.indexOf(',');
    if (comma < 0)
        return {};
    const QByteArray header = path.left(comma).toLower();
    if (!header.startsWith("image/") || !header.endsWith(";base64"))
        return {};
    const QByteArray encoded = QByteArray::fromPercentEncoding(path.mid(comma + 1));
    // Each 4 base64 characters give at most 3 bytes (100 give 75), so an oversized image is
    // refused before decoding.
    if (encoded.size() / 4 * 3 > TextLimits::maxImageBytes)
        return {};
    const auto decoded = QByteArray::fromBase64Encoding(encoded);
    // Invalid base64 and empty results yield no image.
    if (!decoded || decoded.decoded.isEmpty())
        return {};
    return decoded.decoded;
}
