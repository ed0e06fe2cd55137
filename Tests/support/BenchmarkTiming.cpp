// SPDX-License-Identifier: MIT
#include "support/BenchmarkTiming.h"

#include <QElapsedTimer>

#include <algorithm>
#include <vector>

namespace BenchmarkTiming {

double medianMilliseconds(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    work(); // warm-up
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}
