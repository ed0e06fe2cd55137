// SPDX-License-Identifier: MIT
#include "editor/EntryCopy.h"

#include "store/PreparedSideFiles.h"
#include "store/SaveRequest.h"

EntryCopy::EntryCopy(NoteManager &store, const QStringList &noteIdentifiers, const QString &folderIdentifier)
    : m_store(store)
    , m_folderIdentifier(folderIdentifier)
    , m_pending(noteIdentifiers)
{ }

bool EntryCopy::plan()
{
    return planPending(PreparationRunner::Input::HeldBack);
}

bool EntryCopy::planPending(PreparationRunner::Input input)
{
    const NoteManager::DetachedCopyPlanning planning = m_store.detachedCopyPlanning(m_pending, m_folderIdentifier);
    // No library or password: nothing to make ahead, and the request says why.
    m_plan = planning ? PreparationRunner::run(planning, 0, input) : NoteManager::CopyPlan();
    return m_plan->status != NoteManager::CopyPlan::Status::Stopped;
}

bool EntryCopy::isLarge() const
{
    return m_plan && m_plan->prepare && m_plan->byteCount > LongCopyBytes;
}

EntryCopy::Outcome EntryCopy::execute(PreparationRunner::Input input)
{
    for (int round = 0; round < Rounds && !m_pending.isEmpty(); ++round) {
        if (const std::optional<Outcome> failed = copyPending(input)) {
            // The copies of earlier rounds stay; those that changed meanwhile are left out.
            if (round == 0 || *failed == Outcome::Stopped)
                return *failed;
            break;
        }
    }
    // Sources that went on changing while they were copied.
    m_uncopied += std::exchange(m_changed, {});
    m_pending.clear();
    return Outcome::Copied;
}

std::optional<EntryCopy::Outcome> EntryCopy::copyPending(PreparationRunner::Input input)
{
    if (!m_plan && !planPending(input))
        return Outcome::Stopped;
    const NoteManager::CopyPlan plan = *std::exchange(m_plan, std::nullopt);
    switch (plan.status) {
    case NoteManager::CopyPlan::Status::Planned:
        break;
    case NoteManager::CopyPlan::Status::Unreadable:
        return Outcome::Refused;
    case NoteManager::CopyPlan::Status::Stopped:
        return Outcome::Stopped;
    }
    SaveRequest request;
    request.copyNotes(m_pending, m_folderIdentifier);
    if (plan.prepare && plan.byteCount > LongCopyBytes) {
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
    m_copied += made.returnedNoteIdentifiers;
    m_pending.clear();
    m_changed.clear();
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
