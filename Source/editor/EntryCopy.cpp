// SPDX-License-Identifier: MIT
#include "editor/EntryCopy.h"

#include "shared/PreparationRunner.h"
#include "store/PreparedSideFiles.h"

EntryCopy::EntryCopy(NoteManager &store, const QStringList &noteIdentifiers, const QString &folderIdentifier)
    : m_store(store)
    , m_preparation(store.copyPreparation(noteIdentifiers, folderIdentifier))
{
    m_request.copyNotes(noteIdentifiers, folderIdentifier);
}

bool EntryCopy::execute()
{
    if (isLarge()) {
        std::shared_ptr<PreparedSideFiles> prepared = PreparationRunner::run(
            [prepare = m_preparation.prepare](const PreparationControl &control) { return prepare(control.progress); },
            m_preparation.fileCount);
        if (!prepared)
            return false;
        m_request.setPreparedSideFiles(std::move(prepared));
    }
    const bool executed = m_store.executeSaveRequest(m_request);
    // The files no copy took go now, not with the request.
    m_request.setPreparedSideFiles({});
    return executed;
}
