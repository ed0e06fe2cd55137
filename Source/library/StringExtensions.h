// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringConverter>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <variant>

// Small text helpers shared by the date, version and attributed-text code.
namespace StringExtensions {

// The horizontal ellipsis U+2026 as a one-character string.
QString ellipse();

// A string of the one UTF-16 unit.
QString stringWithCharacter(char16_t unit);

// Deletes the last UTF-16 unit; an empty string stays empty.
void deleteLastCharacter(QString &text);
// Deletes the one UTF-16 unit at index, which must be valid.
void deleteCharacterAtIndex(QString &text, qsizetype index);
// Append UTF-16 units as they are (a lone surrogate stays one unit).
void appendCharacter(QString &text, char16_t unit);
void appendCharacters(QString &text, const char16_t *units, qsizetype count);

// The text of a length-prefixed byte string (its first byte the length, up to 255 bytes after it) in
// encoding. None when the bytes are not valid in the encoding or the buffer is shorter than its length says.
std::optional<QString> stringWithPascalString(QByteArrayView pascal, QStringConverter::Encoding encoding);

// Puts a backslash before every backslash, apostrophe, double quote, line feed, tab and carriage return.
// Not for building queries: the store binds every value as a parameter.
void escapeForSQL(QString &text);

// Replaces every occurrence of target in text and answers how many were replaced (0 for an empty target).
qsizetype replaceOccurrencesOfString(
    QString &text, const QString &target, const QString &replacement, Qt::CaseSensitivity cs = Qt::CaseSensitive);

// True when prefix is empty, else whether text starts with it.
bool stringBeginsWithString(const QString &text, const QString &prefix, Qt::CaseSensitivity cs = Qt::CaseSensitive);

// The decimal integer at the start of text, like C's atoll without locale: leading white space and one sign
// are allowed, reading stops at the first non-digit, no digits give 0, and overflow saturates.
qint64 leadingInteger(QStringView text);

// The localised format with its one "%@" replaced by argument in one pass, so that "%@" or "%1"
// inside the argument stays as it is.
QString fillFormat(const QString &format, const QString &argument);
// The format with its conversions ("%@", "%ld", "%d", "%lu", ...) replaced in order by the arguments
// and "%%" by "%", in one pass; conversions beyond the arguments stay as they are.
QString fillFormat(const QString &format, const QStringList &arguments);
// A value put into a format: a text as it stands, or a count.
using FormatArgument = std::variant<QString, qint64>;
// The same, with counts written as the user's locale writes them (digit grouping included), as
// localised formats want their "%ld": fillFormat(question, { name, journals, entries }).
QString fillFormat(const QString &format, std::initializer_list<FormatArgument> arguments);

// The path text of file-system bytes up to the terminating zero byte; empty for a null pointer.
QString stringWithFileSystemRepresentation(const char *path);

}
