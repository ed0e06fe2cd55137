// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

// What a preparation running on a worker is given by whoever runs it (PreparationRunner): where to
// report how far it got, and whether to stop once the part under way is done (the program quits).
struct PreparationControl
{
    std::function<void(int done, int total)> progress;
    std::function<bool()> stopRequested;

    void report(int done, int total) const
    {
        if (progress)
            progress(done, total);
    }
    bool shouldStop() const { return stopRequested && stopRequested(); }
};
