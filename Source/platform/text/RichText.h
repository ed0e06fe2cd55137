// SPDX-License-Identifier: MIT
#pragma once

#include "platform/text/TextReadResult.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

class QFont;
class QImage;
class QTextDocument;

// The text system: a QTextDocument is the attributed text; these read and write it as RTF, as
// "RTFD data" (one deterministic blob of "TXT.rtf" and its images, what an entry's content file
// holds) and as .rtfd directories, and import text files. Readers replace the target's content
// and image resources on Ok and leave it untouched otherwise. Documents that take text from
// outside should be TextDocuments, which never load resources.
namespace RichText {

// The same document always gives the same bytes. None when the document is too large to be read
// back (see TextLimits).
std::optional<QByteArray> rtfdData(const QTextDocument &document);
TextReadResult readRtfdData(const QByteArray &data, QTextDocument *into);

// RTF without images.
std::optional<QByteArray> rtfData(const QTextDocument &document);
TextReadResult readRtf(const QByteArray &rtf, QTextDocument *into);

// A directory holding "TXT.rtf" and the image files it names. Writing builds the directory beside
// the path and renames it into place; an existing path is never replaced.
bool writeRtfdDirectory(const QTextDocument &document, const QString &path);
TextReadResult readRtfdDirectory(const QString &path, QTextDocument *into);

// Import of a file the user chose: an .rtfd directory, RTF, HTML (.html, .htm; nothing external
// is loaded) or plain text (UTF-8, UTF-16 with a byte order mark, otherwise Windows-1252; .md and
// other text files are read as plain text). Binary data is Unsupported.
TextReadResult readFile(const QString &path, QTextDocument *into);
// The same, except that a plain text file is not built into a document (which takes several
// times the text's memory): its text goes to plainText as UTF-8, paragraphs ended by "\n", and
// into is left untouched. A UTF-8 file is made that text within its own buffer. Every other file,
// and a UTF-16 text holding a surrogate out of its pair (which UTF-8 cannot carry), is read into
// into and leaves plainText empty.
TextReadResult readFile(const QString &path, QTextDocument *into, std::optional<QByteArray> *plainText);

// The RTFD data rtfdData gives for a document holding text as setPlainText puts it there (its
// paragraphs ended by "\n"), in defaultFont, without building the document. None past the limits.
std::optional<QByteArray> plainTextRtfdData(QStringView text, const QFont &defaultFont);
// The same for a text given as valid UTF-8, decoded a piece at a time.
std::optional<QByteArray> plainTextRtfdData(QByteArrayView utf8Text, const QFont &defaultFont);

// The image as PNG bytes, as the text system stores pictures. Safe on any thread.
QByteArray pngData(const QImage &image);

// True when the document holds at least one image.
bool containsImages(const QTextDocument &document);

// The document's characters, paragraphs ended by "\n"; images stand as U+FFFC.
QString plainText(const QTextDocument &document);

}
