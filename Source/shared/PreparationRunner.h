// SPDX-License-Identifier: MIT
#pragma once

#include "store/PreparationControl.h"

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

class Progress;

// Runs a preparation (side files read, sealed and written ahead of the save request that stores
// them; the records and files a copy reads) on a worker, while the calling thread's event loop
// turns: the window goes on drawing the progress sheet that stands on it. The preparation's progress
// fills a Progress of the calling thread. When the program quits meanwhile (its event loops end),
// the preparation is asked to stop after the part under way, and the call returns once it has.
class PreparationRunner
{
public:
    // What becomes of the user's input while the preparation runs: delivered as ever, where a sheet
    // keeps it from the sheet's own window; or, without a sheet, held back until the end, neither lost
    // nor taken by a window in the middle of the job.
    enum class Input
    {
        Delivered,
        HeldBack,
    };

    // What preparation answered: when it was asked to stop, whatever it had made by then, which it
    // says itself. A preparation looks whether it should stop before each part of its work, the first
    // one too. Its progress (its done count) fills a Progress of units made as a child of the
    // thread's current one (the sheet's, while it runs a job); none with no units.
    template <typename Preparation, typename Result = std::invoke_result_t<Preparation, const PreparationControl &>>
    static Result run(const Preparation &preparation, int units, Input input = Input::Delivered)
    {
        return runWith<Preparation, Result>(preparation, units, nullptr, input);
    }
    // The same, the progress filling progress, a Progress of the calling thread that outlives the call:
    // for a job of several preparations counted as one.
    template <typename Preparation, typename Result = std::invoke_result_t<Preparation, const PreparationControl &>>
    static Result run(const Preparation &preparation, Progress &progress, Input input = Input::Delivered)
    {
        return runWith<Preparation, Result>(preparation, 0, &progress, input);
    }

private:
    template <typename Preparation, typename Result>
    static Result runWith(const Preparation &preparation, int units, Progress *progress, Input input)
    {
        std::optional<Result> result;
        runOnWorker([&](const PreparationControl &control) { result.emplace(preparation(control)); }, units, progress,
            input);
        return result ? std::move(*result) : preparation(stoppedAtOnce());
    }
    // Runs work on a worker and returns once it is done; work never runs when the program quit
    // before the worker took it up.
    static void runOnWorker(const std::function<void(const PreparationControl &control)> &work, int units,
        Progress *progress, Input input);
    // For a preparation the worker never took up: asked to stop before its first part, it makes nothing.
    static PreparationControl stoppedAtOnce();
};
