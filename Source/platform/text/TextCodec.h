// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayView>
#include <QString>

// Decoding of legacy byte encodings by Windows code page number (as RTF names them).
namespace TextCodec {

// Unknown code pages are read as Windows-1252. Bytes that do not decode become U+FFFD.
QString decode(QByteArrayView bytes, int codePage);

// Windows-1252, the superset of Latin-1 that "Latin-1" text in the wild is written in; the five
// bytes it leaves undefined keep their Latin-1 meaning.
QString decodeWindows1252(QByteArrayView bytes);

}
