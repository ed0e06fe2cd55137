// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Small text helpers shared by the date, version and attributed-text code.
namespace StringExtensions {

// The horizontal ellipsis U+2026 as a one-character string.
QString ellipse();

// A string of the one UTF-16 unit.
QString stringWithCharacter(char16_t unit);

// Deletes the last UTF-16 unit; an empty string stays empty.
void deleteLastCharacter(QString &text);

// Replaces every occurrence of target in text and answers how many were replaced (0 for an empty target).
qsizetype replaceOccurrencesOfString(
    QString &text, const QString &target, const QString &replacement, Qt::CaseSensitivity cs = Qt::CaseSensitive);

// True when prefix is empty, else whether text starts with it.
bool stringBeginsWithString(const QString &text, const QString &prefix, Qt::CaseSensitivity cs = Qt::CaseSensitive);

// The decimal integer at the start of text, like C's atoll without locale: leading white space and one sign
// are allowed, reading stops at the first non-digit, no digits give 0, and overflow saturates.
qint64 leadingInteger(QStringView text);

// The path text of file-system bytes up to the terminating zero byte; empty for a null pointer.
QString stringWithFileSystemRepresentation(const char *path);

}
