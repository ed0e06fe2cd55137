// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <functional>

// The resident memory's high-water mark, which /proc/self/clear_refs resets.
namespace PeakMemory {

// How far the resident memory rose above its level before run, at its highest, in bytes; -1 where
// that cannot be measured.
qint64 growth(const std::function<void()> &run);

}
