// SPDX-License-Identifier: MIT
#pragma once

#include "platform/text/RtfdPackage.h"

#include <QByteArray>
#include <QList>
#include <QStringView>

#include <functional>
#include <optional>

class QFont;
class QTextDocument;

// Writes a QTextDocument as RTF 1.x: fonts, sizes, bold, italic, underline, strike-through,
// super- and subscript, text and background colours, links, paragraph alignment, indents,
// spacing, line height and tab stops. Lists become their marker text and a tab; tables become
// plain paragraphs. Everything is ASCII (\uN for the rest), tables come in first-use order, so
// one document always gives the same bytes and reading them back gives the same bytes again.
class RtfWriter
{
public:
    // With images set, every image is written as an attachment naming a file ("image-1.png" unless
    // the document's own name for it is a plain file name) and the files are added to images;
    // without, images are left out. Images whose data the document does not hold are left out.
    // None when the document is beyond a limit of TextLimits, so could not be read back. With
    // images, the result has spare capacity for RtfdPackage::pack to add them without a copy.
    static std::optional<QByteArray> write(const QTextDocument &document, QList<RtfdPackage::File> *images = nullptr);
    // What write() gives for a document in defaultFont that setPlainText(text) filled (paragraphs
    // ended by "\n"), written from the text itself into one buffer of the exact size, with room
    // for RtfdPackage::pack to add its header without a copy.
    static std::optional<QByteArray> writePlainText(QStringView text, const QFont &defaultFont);
    // The same for a text handed over in pieces: pieces calls its argument with each piece in
    // order, the same pieces each time it is called (twice), so that the whole text need never be
    // held as UTF-16.
    using TextPieces = std::function<void(const std::function<void(QStringView piece)> &take)>;
    static std::optional<QByteArray> writePlainText(const TextPieces &pieces, const QFont &defaultFont);
};
