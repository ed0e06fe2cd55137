// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// A long store job as the window around a pane runs it: a progress sheet when the job is large, the
// computer kept from sleeping while it runs, and the caller's bulk hooks around it.
class StoreJob
{
public:
    // How the sheet's master progress is made current: once for the whole job, or by the job itself
    // for one unit at a time (runUnit).
    enum class Units
    {
        WholeJob,
        OneByOne,
    };

    virtual ~StoreJob() = default;

    // Shows a sheet titled title for a job of unitCount units. Without this call the job runs with
    // no current progress.
    virtual void setSheet(const QString &title, qint64 unitCount, Units units = Units::WholeJob) = 0;
    // The sheet closes as soon as the job is over, also after one that succeeded.
    virtual void setSheetClosesAtOnce() = 0;
    // Run right after the job starts keeping the computer awake and right before it stops.
    virtual void setBulkHooks(std::function<void()> willStart, std::function<void()> didEnd) = 0;
    // Runs the job once; its answer is the job's.
    virtual bool run(const std::function<bool()> &job) = 0;
    // Inside a job whose sheet counts units one by one: runs one unit of it. Its answer is the step's.
    virtual bool runUnit(const std::function<bool()> &step) = 0;
};
