// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// A journal library for benchmarks and end-to-end measurements, written the way the editor's first
// save writes entries: each entry's text as sealed RTFD content, its summary and search text taken
// from that text, tags assigned in the same save. One entry a day ending today, about one in twenty
// a favourite, 1,000 to 2,000 characters of varied words each, spread over a few journals.
//
// Libraries are kept between runs under the build directory, one data directory (XDG_DATA_HOME)
// per entry count, and made again when missing or when their format changes (Format).
namespace BenchmarkLibrary {

// Raise whenever what a library holds changes.
constexpr int Format = 1;

QString password();
// The data directory holding a library of `entries` entries, made first when needed (which takes a
// while: minutes for 100,000 entries); empty when it could not be made. Prints its progress.
QString dataHome(int entries);

}
