// SPDX-License-Identifier: MIT
#include "viewer/LongStoreJob.h"

#include "platform/ProcessActivity.h"
#include "platform/Progress.h"
#include "shared/SmallHelpers.h"
#include "viewer/ProgressViewController.h"
#include "viewer/ViewerStoryboard.h"

LongStoreJob::LongStoreJob(QWidget *pane, const QString &activityReason)
    : m_pane(pane)
    , m_activityReason(activityReason)
{
}

// Only records the sheet's settings; run() makes the sheet.
void LongStoreJob::setSheet(const QString &title, qint64 unitCount, Units units)
{
    m_wantsSheet = true;
    m_sheetTitle = title;
    m_unitCount = unitCount;
    m_units = units;
}

void LongStoreJob::setBulkHooks(std::function<void()> willStart, std::function<void()> didEnd)
{
    m_willStart = std::move(willStart);
    m_didEnd = std::move(didEnd);
}

bool LongStoreJob::runUnit(const std::function<bool()> &step)
{
    // m_master is set only inside run(), so a step outside run() runs with no current progress.
    Progress *master = m_units == Units::OneByOne ? m_master : nullptr;
    // One unit of the master's count; the step's own progress fills that unit.
    if (master)
        master->becomeCurrent(1);
    const bool succeeded = step();
    if (master)
        master->resignCurrent();
    return succeeded;
}

bool LongStoreJob::run(const std::function<bool()> &job)
{
    // QPointer is null once the pane is deleted, and then no sheet is made.
    if (m_wantsSheet && m_pane) {
        QObject *made = ViewerStoryboard::instantiateController(
            ViewerStoryboard::Viewer, ProgressViewController::StoryboardIdentifier);
        m_sheet = qobject_cast<ProgressViewController *>(made);
        if (!m_sheet) {
            // A controller of another class is deleted, and the job runs without a sheet.
            delete made;
        } else {
            m_sheet->setProgressTitle(m_sheetTitle);
            m_sheet->setTotalUnitCount(m_unitCount);
            m_sheet->presentAsSheetOnPane(m_pane);
        }
    }
    // The sheet's one turn of the event loop may have closed the pane's window.
    Progress *master = m_sheet ? &m_sheet->masterParentProgress() : nullptr;
    // Kept for runUnit; with OneByOne the job itself gets no current progress, and its units fill
    // the master one by one.
    m_master = master;
    if (m_units == Units::OneByOne)
        master = nullptr;

    bool succeeded = false;
    {
        // The activity lasts for this block only, around both hooks and the job.
        const ProcessActivity activity(m_activityReason);
        if (m_willStart)
            m_willStart();
        // The whole unit count becomes current, so the job's own progress fills the master.
        if (master)
            master->becomeCurrent(m_unitCount);
        succeeded = job();
        if (master)
            master->resignCurrent();
        if (m_didEnd)
            m_didEnd();
    }
    // Cleared so that runUnit after run() just runs its step.
    m_master = nullptr;

    if (ProgressViewController *sheet = m_sheet) {
        // After success the sheet stays DismissalDelay seconds unless setSheetClosesAtOnce was
        // called; after failure it closes at once.
        if (succeeded && !m_closesAtOnce)
            delayOnMainQueue(DismissalDelay, sheet, [sheet] { sheet->dismiss(); });
        else
            sheet->dismiss();
    }
    return succeeded;
}
