// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QStringView>

// The form in which texts are compared without regard to case and/or diacritics, as UTF-8:
// canonical decomposition (NFD), then non-spacing marks (general category Mn) dropped for diacritic
// insensitivity and simple case folding (QChar::toCaseFolded, one character to one) for case
// insensitivity. "Café", "CAFE" and "cafe" all fold to "cafe". ASCII takes a fast path, and other
// characters of the Basic Multilingual Plane fold through a table made on first use (safe to use
// from several threads at once).
namespace TextFolding {

enum Option {
    CaseInsensitive = 0x1,
    DiacriticInsensitive = 0x2,
};

QByteArray fold(QStringView text, int options = CaseInsensitive | DiacriticInsensitive);

// The first place at or after from where the text can be cut so that the fold of the part before it
// is a prefix of the fold of the whole text (before an ASCII character); the text's size when none.
qsizetype prefixBoundary(QStringView text, qsizetype from);

}
