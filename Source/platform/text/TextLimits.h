// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

// Caps on what the text system reads. RTF and RTFD arrive from files and the network, so every
// size that decides how much memory a read takes is bounded. The writers refuse to produce what
// the readers would refuse to read back.
namespace TextLimits {

constexpr qsizetype maxRtfBytes = 256 * 1024 * 1024;
constexpr qsizetype maxImageBytes = 64 * 1024 * 1024;
constexpr qsizetype maxImages = 1024;
constexpr qsizetype maxPackageBytes = 512 * 1024 * 1024;
constexpr qsizetype maxTextUnits = 64 * 1024 * 1024; // UTF-16 units, paragraph breaks included
constexpr qsizetype maxParagraphs = 4 * 1024 * 1024;
constexpr int maxGroupDepth = 256;
// A file the user imports, refused by its size before it is read: text this large takes seconds
// to convert and store, and several times its size in memory while it is.
constexpr qsizetype maxImportBytes = 16 * 1024 * 1024;

}
