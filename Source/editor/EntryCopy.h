// SPDX-License-Identifier: MIT
#pragma once

#include "store/NoteManager.h"
#include "store/SaveRequest.h"

#include <QString>
#include <QStringList>

// A copy of entries into a journal as the windows make it: one CopyNotes request. When the files it
// reads and writes are large, they are read, sealed afresh and written on a worker first
// (PreparationRunner) while the window's event loop turns under the job's sheet; the request then
// stores them as they are.
class EntryCopy
{
public:
    // Copies of more than this many bytes of files are made ahead on a worker, under a sheet:
    // opening and sealing them again on the window's thread would hold it for over 100 ms.
    static constexpr qint64 LongCopyBytes = qint64(16) * 1024 * 1024;

    EntryCopy(NoteManager &store, const QStringList &noteIdentifiers, const QString &folderIdentifier);

    // The copy is made ahead, and so wants a sheet.
    bool isLarge() const { return m_preparation.prepare && m_preparation.byteCount > LongCopyBytes; }
    // Makes the copy (inside the job, when there is one); false when the store refused it or a file
    // could not be written ahead, and nothing was copied.
    bool execute();
    // Once executed: the copies made and the entries left out.
    const SaveTransaction &transaction() const { return m_request.transaction(0); }

private:
    NoteManager &m_store;
    SaveRequest m_request;
    NoteManager::CopyPreparation m_preparation;
};
