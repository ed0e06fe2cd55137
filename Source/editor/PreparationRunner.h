// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>

class PreparedSideFiles;
class Progress;

// Runs a store's preparation of side files (read, sealed and written ahead of the save request that
// stores them) on a worker, while the calling thread's event loop turns: the window goes on drawing
// the progress sheet that stands on it. The preparation's progress fills a Progress made as a child
// of the thread's current one (the sheet's, while it runs a job).
class PreparationRunner
{
public:
    using Preparation
        = std::function<std::shared_ptr<PreparedSideFiles>(const std::function<void(int done, int total)> &progress)>;

    // What preparation made, null when it failed; units is the total its progress counts to. Returns
    // once the worker is done, also when the program quits meanwhile.
    static std::shared_ptr<PreparedSideFiles> run(Preparation preparation, int units);
    // The same, the preparation's progress (its done count) filling progress, a Progress of the
    // calling thread that outlives the call: for a job of several preparations counted as one.
    static std::shared_ptr<PreparedSideFiles> run(Preparation preparation, Progress &progress);
};
