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
constexpr qsizetype maxImportBytes = maxRtfBytes;

}
