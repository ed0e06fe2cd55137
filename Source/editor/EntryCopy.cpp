// SPDX-License-Identifier: MIT
#include "editor/EntryCopy.h"

#include "store/PreparedSideFiles.h"
#include "store/SaveRequest.h"
#include "store/SealedFiles.h"

#include <algorithm>

// Every given entry starts pending; nothing is read until plan() or execute(), and later rounds
// narrow m_pending to the sources that changed.
EntryCopy::EntryCopy(NoteManager &store, const QStringList &noteIdentifiers, const QString &folderIdentifier)
    : m_store(store)
    , m_folderIdentifier(folderIdentifier)
    , m_pending(noteIdentifiers)
{ }

bool EntryCopy::plan()
{
    // Input is held back here, since plan() runs before any sheet stands on the window.
    return planPending(PreparationRunner::Input::HeldBack);
}

bool EntryCopy::planPending(PreparationRunner::Input input)
{
    // Plans only the sources still pending, so a later round reads just those that changed.
    const SealedFiles::DetachedCopyPlanning planning
        = m_store.sealedFiles().detachedCopyPlanning(m_pending, m_folderIdentifier);
    // No library or password: nothing to make ahead, and the request says why.
    m_plan = planning ? PreparationRunner::run(planning, 0, input) : SealedFiles::CopyPlan();
    // Only Stopped answers false: an Unreadable plan still counts as planned, and copyPending
    // turns it into Refused.
    return m_plan->status != SealedFiles::CopyPlan::Status::Stopped;
}

bool EntryCopy::isLarge() const
{
    // Needs a plan with files to make ahead: before plan() or execute() this is always false.
    return m_plan && m_plan->prepare && m_plan->byteCount > LongCopyBytes;
}

EntryCopy::Outcome EntryCopy::execute(PreparationRunner::Input input)
{
    // No round before the last stores anything unless every copy stands: a round that fails has
    // nothing of earlier ones to leave behind.
    for (int round = 0; round < Rounds && !m_pending.isEmpty(); ++round) {
        // With Rounds at 3, rounds 0 and 1 store nothing while a source changed; round 2 stores
        // the copies that stand and leaves the changed ones out.
        const ChangedCopySource changed
            = round == Rounds - 1 ? ChangedCopySource::LeftOut : ChangedCopySource::NothingCopied;
        if (const std::optional<Outcome> failed = copyPending(input, changed))
            return *failed;
    }
    // Sources that went on changing while they were copied.
    m_uncopied += std::exchange(m_changed, {});
    m_pending.clear();
    return Outcome::Copied;
}

std::optional<EntryCopy::Outcome> EntryCopy::copyPending(PreparationRunner::Input input, ChangedCopySource changed)
{
    // A plan made by plan() serves the first round only; later rounds plan their pending sources
    // afresh.
    if (!m_plan && !planPending(input))
        return Outcome::Stopped;
    // Cleared here so the next round cannot reuse a plan made for a different pending set.
    const SealedFiles::CopyPlan plan = *std::exchange(m_plan, std::nullopt);
    switch (plan.status) {
    case SealedFiles::CopyPlan::Status::Planned:
        break;
    case SealedFiles::CopyPlan::Status::Unreadable:
        return Outcome::Refused;
    case SealedFiles::CopyPlan::Status::Stopped:
        return Outcome::Stopped;
    }
    SaveRequest request;
    request.copyNotes(m_pending, m_folderIdentifier, changed);
    // Example: 3 files of 1 MB in all are sealed in the request on the window's thread; 5 files,
    // or 3 MB, are made ahead on a worker.
    if (plan.prepare && (plan.fileCount > MadeAheadFiles || plan.byteCount > MadeAheadBytes)) {
        PreparedSideFiles::Outcome prepared = PreparationRunner::run(plan.prepare, plan.fileCount, input);
        switch (prepared.failure) {
        case PreparedSideFiles::Failure::None:
            break;
        case PreparedSideFiles::Failure::NotWritten:
            m_failureReason = prepared.reason;
            return Outcome::NotWritten;
        case PreparedSideFiles::Failure::Stopped:
            return Outcome::Stopped;
        }
        request.setPreparedSideFiles(std::move(prepared.files));
    }
    const bool executed = m_store.executeSaveRequest(request);
    // The files no copy took go now, not with the request.
    request.setPreparedSideFiles({});
    if (!executed)
        return Outcome::Refused;
    const SaveTransaction &made = request.transaction(0);
    // A changed source in an early round stores nothing: m_pending and m_changed stay as they
    // were, and the loop in execute tries all of them again.
    const bool nothingStored = std::any_of(made.uncopiedNotes.cbegin(), made.uncopiedNotes.cend(),
                                   [](const UncopiedNote &note) { return note.changed; })
        && changed == ChangedCopySource::NothingCopied;
    if (nothingStored)
        return std::nullopt;
    m_copied += made.returnedNoteIdentifiers;
    m_pending.clear();
    m_changed.clear();
    // Changed sources stay pending for the next round; the others are left out for good.
    for (const UncopiedNote &note : made.uncopiedNotes) {
        if (note.changed) {
            m_pending << note.identifier;
            m_changed << note;
        } else {
            m_uncopied << note;
        }
    }
    return std::nullopt;
}
