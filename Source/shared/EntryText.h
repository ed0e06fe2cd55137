// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QFont;
class QTextDocument;

// Counts and cuts here are in user-perceived characters (extended grapheme clusters): a letter with
// its combining marks, an emoji sequence or CR LF is one character.

// Limits of an entry's stored text parts.
constexpr qsizetype searchableCharacterLimit = 8286208; // 0x7E7000
constexpr qsizetype summaryWindowCharacters = 4096;
constexpr qsizetype summaryCharacterLimit = 1024;

// What the store keeps of an entry's text.
struct ContentParts
{
    QByteArray contentData; // RTFD data of the whole text
    QString searchable; // at most the first 8,286,208 characters of the plain text
    QByteArray searchableUtf8; // that text as UTF-8 instead, where the parts were made from UTF-8 or encoded ahead
    QString summary; // the first 4,096 characters, trimmed of white space and line ends, cut to 1,024
};

// None when the text system gives no RTFD data for the text.
std::optional<ContentParts> attributedContentParts(const QTextDocument &text);
// The parts of a document that setPlainText(text) would fill in defaultFont, made from the text
// itself, given as valid UTF-8: the text's buffer becomes searchableUtf8, cut in place, and
// searchable stays empty.
std::optional<ContentParts> plainTextContentParts(QByteArray utf8Text, const QFont &defaultFont);

// The text up to the end of its n-th character (all of it when it has fewer); never splits one.
QString truncatedToCharacters(const QString &text, qsizetype n);

// What names an entry that has no title of its own (a blank summary, a date that gives no file name):
// "Untitled", localised.
QString untitled();

// Every character made only of / \ ? % * | " < > becomes "-"; nothing else changes.
QString sanitizedFileName(const QString &text);

// The first line of the text's first 1,024 characters, at most 257 characters, tabs as spaces,
// trimmed of spaces and tabs.
QString foldWhitespace(const QTextDocument &text);
