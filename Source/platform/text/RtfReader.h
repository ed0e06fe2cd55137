// SPDX-License-Identifier: MIT
#pragma once

#include "platform/text/TextReadResult.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QTextDocument;

// Reads RTF into a QTextDocument: our own writer's output, and RTF from word processors:
// code-page bytes (\'hh, including double-byte code pages), \uN with \ucN, ignorable {\*...}
// groups, HYPERLINK fields, PNG and JPEG \pict pictures and .rtfd attachments (\NeXTGraphic).
// Unknown control words are skipped. Nesting depth, sizes and counts are capped (TextLimits).
class RtfReader
{
public:
    // Hands out the bytes of an attachment file named in the text; none when there is no such file.
    using ImageSource = std::function<std::optional<QByteArray>(const QString &name)>;

    // On success the document's content and image resources are replaced and its undo history
    // cleared; on failure it is left untouched.
    static TextReadResult read(const QByteArray &rtf, QTextDocument *document, const ImageSource &images = {});

    static bool looksLikeRtf(const QByteArray &data);
};
