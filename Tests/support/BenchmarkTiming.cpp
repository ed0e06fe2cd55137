// SPDX-License-Identifier: MIT
#include "support/BenchmarkTiming.h"

#include <QElapsedTimer>

#include <algorithm>
#include <utility>

namespace BenchmarkTiming {

double median(std::vector<double> values)
{
    // Sorting the copy and taking index size/2 gives the upper middle: 1,2,3,4 yields 3. An empty
    // vector would index past its end.
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double medianMilliseconds(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    work(); // warm-up
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        // Nanoseconds over 1e6 give milliseconds with their fraction kept.
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return median(std::move(times));
}

}
