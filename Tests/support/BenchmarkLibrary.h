// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

class NoteManager;

// A journal library for benchmarks and end-to-end measurements, written the way the editor's first
// save writes entries: each entry's text as sealed RTFD content, its summary and search text taken
// from that text, tags assigned in the same save. One entry a day ending today, about one in twenty
// a favourite, 1,000 to 2,000 characters of words each, spread over a few journals.
//
// The words come in one of two kinds (Texts): made-up pronounceable words beside a few dozen common
// ones, or the realistic kind, the words of the Debian hunspell English dictionary
// (/usr/share/hunspell/en_US.dic, package hunspell-en-us). That list carries no frequencies, so its
// words take a fixed pseudo-random order and are drawn by Zipf's law over it (the word of rank r
// with a weight of 1/r), as words in written text are.
//
// Libraries are kept between runs under the build directory, one data directory (XDG_DATA_HOME)
// per entry count, and made again when missing or when their format changes (Format).
namespace BenchmarkLibrary {

// Raise whenever what a library holds changes.
constexpr int Format = 1;

enum class Texts { MadeUp, Dictionary };

// "made-up" or "dictionary".
QString textsName(Texts texts);
std::optional<Texts> textsFromName(QStringView name);

QString password();
// The data directory holding a library of `entries` entries, made first when needed (which takes a
// while: minutes for 100,000 entries); empty when it could not be made. Prints its progress.
QString dataHome(int entries, Texts texts = Texts::MadeUp);

// Adds `count` entries to Unfiled straight through the record layer, one every eight hours from
// 2015: no side files, so a library of launch benchmarks builds in seconds. False when a write fails.
bool addPlainEntries(NoteManager &store, int count);

}
