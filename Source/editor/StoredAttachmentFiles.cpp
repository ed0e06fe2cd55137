// SPDX-License-Identifier: MIT
#include "editor/StoredAttachmentFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <utility>

// Nothing is opened here; the files are taken on the first call to files().
StoredAttachmentFiles::StoredAttachmentFiles(NoteManager::DetachedAttachmentOpen open, QStringList identifiers)
    : m_open(std::move(open))
    , m_identifiers(std::move(identifiers))
{ }

const QHash<QString, NoteManager::SealedAttachmentFiles> &StoredAttachmentFiles::files()
{
    // call_once runs the taking once; callers arriving meanwhile block until it ends, and later
    // calls just answer the map. Without an opener the map stays empty.
    std::call_once(m_taken, [this] {
        if (!m_open)
            return;
        QThread *window = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr;
        for (const QString &identifier : std::as_const(m_identifiers)) {
            std::optional<NoteManager::SealedAttachmentFiles> files = m_open(identifier);
            if (!files)
                continue;
            // Read and let go of there, never here again.
            if (window)
                files->data->moveToThread(window);
            m_files.insert(identifier, std::move(*files));
        }
    });
    return m_files;
}
