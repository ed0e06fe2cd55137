// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

class SaveRequest;

// A small set of sample journals, tags and entries for trying the windows out with realistic amounts
// of data: one top-level journal with three sub-journals, four tags, five recent entries (every
// other one a favourite) and 101 older ones, one a day back from now. Written as one save request
// through the ordinary write path, so every change is announced like a user's and a refused write
// leaves none of it.
namespace SampleLibrary {

constexpr int entryCount = 106;

// True when the request was executed.
bool create(const std::function<bool(SaveRequest &)> &executeSaveRequest);

}
