// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>

class Progress;

// A step of a long job run on a worker while the calling thread's event loop turns, so that the window
// goes on drawing the progress sheet that stands on it. The work reads and writes files, never widgets
// nor the library's database.
class WorkerStep
{
public:
    // Sets the progress's completed count; callable from the worker, it takes effect on the calling
    // thread.
    using Report = std::function<void(qint64 completed)>;
    using Work = std::function<void(const std::atomic_bool &stop, const Report &report)>;

    // Runs work and returns once it has returned. When the program quits meanwhile, stop turns true,
    // work is expected to end after the piece under way, and the answer is false: the job ends there.
    static bool run(const Work &work, Progress &progress);
};
