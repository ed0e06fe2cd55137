// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

// An entry whose text file, or whose search text, holds more bytes than this is long: the editor reads
// and builds its text, and the list makes its row, on a worker.
namespace LongEntryText {

constexpr qint64 bytes = 256 * 1024;

}
