// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

namespace BenchmarkTiming {

// The median wall-clock time of runs calls of work, in milliseconds, after one warm-up call.
double medianMilliseconds(int runs, const std::function<void()> &work);

}
