// SPDX-License-Identifier: MIT
#pragma once

#include "store/SideFileJournal.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class TemporaryClaim;

// Side files sealed and written before the write transaction that stores them, on a worker: sealing
// and writing a large attachment takes seconds, which then pass neither inside the transaction nor
// on the main thread. Each file is a synced temporary beside its target, named as the journal names
// its own, under the process's claim (TemporaryClaim), which the set holds while it lives. A save
// request that carries the set stages the temporary of each file it stores with the same bytes
// instead of sealing them again; the journal renames it at the commit or removes it at a rollback.
// The temporaries no save took are removed when the set goes, and those a crash left behind when the
// library opens next, as every unrecorded temporary is.
class PreparedSideFiles
{
public:
    PreparedSideFiles() = default;
    ~PreparedSideFiles();
    PreparedSideFiles(const PreparedSideFiles &) = delete;
    PreparedSideFiles &operator=(const PreparedSideFiles &) = delete;

    // A fresh name for the temporary of fileName in the directory at directoryPath.
    QString newTemporaryName(const QString &directoryPath, const QString &fileName);
    // Records the temporary, in the directory at directoryPath, that holds bytes sealed for fileName.
    void add(SideFileJournal::Directory directory, const QString &directoryPath, const QString &fileName,
        const QByteArray &bytes, const QString &temporaryName);
    qsizetype count() const { return m_files.size(); }
    // The temporary of fileName holding these very bytes, handed over: from now on the caller places
    // or removes it. None when there is no such file.
    std::optional<QString> take(SideFileJournal::Directory directory, const QString &fileName, const QByteArray &bytes);

private:
    struct File
    {
        SideFileJournal::Directory directory;
        QString directoryPath;
        QString fileName;
        QByteArray bytes;
        QString temporaryName;
    };
    QList<File> m_files;
    QList<std::shared_ptr<TemporaryClaim>> m_claims; // of the directories of the files
};
