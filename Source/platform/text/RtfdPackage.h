// SPDX-License-Identifier: MIT
#pragma once

#include "platform/text/TextReadResult.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// "RTFD data": a whole document as one byte string, "TXT.rtf" followed by the image files it
// names. Layout (integers big-endian):
//   magic "LWRTFD\0\1" | u32 file count | per file: u16 name length, UTF-8 name, u32 size, bytes
// "TXT.rtf" comes first and the images follow in name order, so one set of files always packs
// to the same bytes.
class RtfdPackage
{
public:
    struct File
    {
        QString name;
        QByteArray data;
        bool operator==(const File &) const = default;
    };

    static inline const QString textFileName = QStringLiteral("TXT.rtf");

    // Packs "TXT.rtf" and the images, reusing rtf's buffer; none when a name is not a plain file
    // name, names repeat or a limit of TextLimits is passed.
    static std::optional<QByteArray> pack(QByteArray rtf, QList<File> images);

    struct Contents
    {
        QByteArray rtf;
        QList<File> images; // in name order
    };
    // Checks every length against the bytes left before it reads them. The contents refer to data
    // without copying it (QByteArray::fromRawData): they are valid while data is.
    static TextReadResult unpack(const QByteArray &data, Contents *contents);

    static bool isPlainFileName(const QString &name);
};
