// SPDX-License-Identifier: MIT
#include "platform/text/TextCodec.h"

#include <QStringDecoder>

#include <map>

namespace TextCodec {

namespace {

// Indexed by byte minus 0x80, for bytes 0x80 to 0x9f only. Byte 0x85 reads entry 5.
constexpr char16_t windows1252High[32] = {
    0x20ac,
    0x0081,
    0x201a,
    0x0192,
    0x201e,
    0x2026,
    0x2020,
    0x2021,
    0x02c6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0x008d,
    0x017d,
    0x008f,
    0x0090,
    0x2018,
    0x2019,
    0x201c,
    0x201d,
    0x2022,
    0x2013,
    0x2014,
    0x02dc,
    0x2122,
    0x0161,
    0x203a,
    0x0153,
    0x009d,
    0x017e,
    0x0178,
};

bool isAscii(QByteArrayView bytes)
{
    for (char c : bytes) {
        if (uchar(c) >= 0x80)
            return false;
    }
    return true;
}

QStringDecoder makeDecoder(int codePage)
{
    // Stateless means a cached decoder carries no partial sequence from one decode call into the
    // next.
    const QStringDecoder::Flags flags = QStringDecoder::Flag::Stateless;
    if (codePage == 10000)
        return QStringDecoder("macintosh", flags);
    const QByteArray number = QByteArray::number(codePage);
    // Names are tried in order, e.g. 1251 tries "windows-1251", then "cp1251", and so on. When no
    // name is known, an invalid decoder results.
    for (const char *prefix : { "windows-", "cp", "IBM", "ibm-" }) {
        QStringDecoder decoder((prefix + number).constData(), flags);
        if (decoder.isValid())
            return decoder;
    }
    return QStringDecoder();
}

}

QString decodeWindows1252(QByteArrayView bytes)
{
    // Each byte gives exactly one UTF-16 unit, so the output is as long as the input.
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t *dst = reinterpret_cast<char16_t *>(out.data());
    for (char c : bytes) {
        const uchar b = uchar(c);
        *dst++ = b >= 0x80 && b < 0xa0 ? windows1252High[b - 0x80] : char16_t(b);
    }
    return out;
}

QString decode(QByteArrayView bytes, int codePage)
{
    // All-ASCII input is read as Latin-1 whatever codePage is.
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    switch (codePage) {
    case 1252:
    // Code page 0 is read as 1252.
    case 0:
        return decodeWindows1252(bytes);
    case 65001:
        return QString::fromUtf8(bytes);
    case 1200:
        // An odd last byte is dropped by the division.
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.data()), bytes.size() / 2);
    default:
        break;
    }
    // Decoders are cached per thread because QStringDecoder is not shared between threads. Invalid
    // ones are cached too, so an unknown code page is looked up once per thread.
    thread_local std::map<int, QStringDecoder> decoders;
    auto it = decoders.find(codePage);
    if (it == decoders.end())
        it = decoders.emplace(codePage, makeDecoder(codePage)).first;
    if (!it->second.isValid())
        return decodeWindows1252(bytes);
    return it->second.decode(bytes);
}

}
