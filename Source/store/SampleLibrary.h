// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

class SaveRequest;

// A small set of sample journals, tags and entries for trying the windows out with realistic amounts
// of data: one top-level journal with three sub-journals, four tags, five recent entries (every
// other one a favourite) and 101 older ones, one a day back from now. Written as four save requests
// through the ordinary write path, so every change is announced like a user's.
namespace SampleLibrary {

void create(const std::function<bool(SaveRequest &)> &executeSaveRequest);

}
