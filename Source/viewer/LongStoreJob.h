// SPDX-License-Identifier: MIT
#pragma once

#include "editor/StoreJob.h"
#include "viewer/ProgressViewController.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class Progress;

// A long store job on the main thread: with a sheet when the job is large, a progress sheet
// presented on the pane's window before the job starts, whose master progress is current while the
// job runs and which closes 1.5 s after a job that succeeded (at once after one that failed, or when
// asked); a logind inhibitor lock (where logind runs) for the whole job; and the caller's bulk hooks
// around it.
class LongStoreJob : public StoreJob
{
public:
    // How long the sheet stays after the job, in seconds.
    static constexpr double DismissalDelay = 1.5;

    LongStoreJob(QWidget *pane, const QString &activityReason);

    // Shows a sheet titled title for a job of unitCount units. Without this call the job runs with
    // no current progress.
    void setSheet(const QString &title, qint64 unitCount, Units units = Units::WholeJob) override;
    void setSheetClosesAtOnce() override { m_closesAtOnce = true; }
    // Run right after the inhibitor lock is taken and right before it is released.
    void setBulkHooks(std::function<void()> willStart, std::function<void()> didEnd) override;

    // Runs the job once; its answer is the job's.
    bool run(const std::function<bool()> &job) override;

    // Inside a job whose sheet counts units one by one: runs one unit of it with the master progress
    // current for that one unit, so the store's own progress fills it. Without a sheet the step just
    // runs. Its answer is the step's.
    bool runUnit(const std::function<bool()> &step) override;

    // The sheet of the run, while it exists.
    ProgressViewController *sheet() const { return m_sheet; }

private:
    QPointer<QWidget> m_pane;
    QString m_activityReason;
    bool m_wantsSheet = false;
    QString m_sheetTitle;
    qint64 m_unitCount = 0;
    Units m_units = Units::WholeJob;
    bool m_closesAtOnce = false;
    Progress *m_master = nullptr;
    std::function<void()> m_willStart;
    std::function<void()> m_didEnd;
    QPointer<ProgressViewController> m_sheet;
};
