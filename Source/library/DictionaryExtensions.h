// SPDX-License-Identifier: MIT
#pragma once

#include "platform/ErrorInfo.h"

#include <QUrl>
#include <QVariantMap>

#include <optional>

// Dictionaries stored as property lists.
namespace DictionaryExtensions {

inline const QString DataErrorDomain = QStringLiteral("VLNSDataError");
// The code of a property list whose root is not a dictionary: the characters "dict".
inline constexpr qint64 NotADictionaryError = 0x64696374;

// The dictionary of the property list (XML or binary) in the local file at url. None, with error set,
// when the file cannot be read, is no property list, or holds another root.
std::optional<QVariantMap> dictionaryWithContentsOfURLError(const QUrl &url, ErrorInfo *error = nullptr);

// Writes the dictionary as an XML property list to the local file at url, replacing it atomically.
// False, with error set, when a value cannot be written as a property list or the file cannot be written.
bool writeToURLError(const QVariantMap &dictionary, const QUrl &url, ErrorInfo *error = nullptr);

}
