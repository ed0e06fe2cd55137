// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <vector>

namespace BenchmarkTiming {

// The middle value (the upper one of an even count); the values must not be empty.
double median(std::vector<double> values);

// The median wall-clock time of runs calls of work, in milliseconds, after one warm-up call.
double medianMilliseconds(int runs, const std::function<void()> &work);

}
