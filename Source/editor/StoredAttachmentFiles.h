// SPDX-License-Identifier: MIT
#pragma once

#include "store/NoteManager.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <mutex>

// The files of a shown entry's attachments, still sealed (NoteManager::SealedAttachmentFiles), taken
// once for all of them by whichever thread asks first: the worker that fills the strip right after
// the load, or the window's thread when it needs an attachment's bytes before that worker got to
// them. Safe on any thread.
class StoredAttachmentFiles
{
public:
    StoredAttachmentFiles(NoteManager::DetachedAttachmentOpen open, QStringList identifiers);

    // By attachment identifier; one whose files cannot be taken is missing. Waits while another
    // thread takes them. The open data files belong to the window's thread.
    const QHash<QString, NoteManager::SealedAttachmentFiles> &files();

private:
    NoteManager::DetachedAttachmentOpen m_open;
    QStringList m_identifiers;
    std::once_flag m_taken;
    QHash<QString, NoteManager::SealedAttachmentFiles> m_files;
};
