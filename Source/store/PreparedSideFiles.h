// SPDX-License-Identifier: MIT
#pragma once

#include "store/PreparationControl.h"
#include "store/RealmAttachment.h"
#include "store/SideFileJournal.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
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
//
// Copies of entries are made ahead the same way: each file of the source opened, sealed afresh under
// the copy's own new name and written as a temporary; the copy's transaction stages those as they are.
// So is the content of a new entry, under the identifier its content record is to have.
class PreparedSideFiles
{
public:
    PreparedSideFiles() = default;
    ~PreparedSideFiles();
    PreparedSideFiles(const PreparedSideFiles &) = delete;
    PreparedSideFiles &operator=(const PreparedSideFiles &) = delete;

    // What a preparation came to: the files it made, or why there are none.
    enum class Failure
    {
        None,
        NotWritten, // a file could not be sealed or written: reason has the system's words
        Stopped, // it was asked to stop (the program quits) before it was done
    };
    struct Outcome
    {
        std::shared_ptr<PreparedSideFiles> files; // null unless the failure is None
        Failure failure = Failure::None;
        QString reason;
    };

    // A copy of listed entries to be made ahead (SealedFiles::detachedCopyPlanning): how much it reads,
    // and prepare, which makes it. Planning reads the sources not yet in the target on a connection of
    // its own; prepare then seals each of their files afresh under the copy's new name.
    struct CopyPlan
    {
        enum class Status
        {
            Planned,
            Unreadable, // the records could not be read
            Stopped,
        };
        Status status = Status::Planned;
        qint64 byteCount = 0; // of the files prepare reads
        int fileCount = 0;
        // Empty when there is nothing to copy.
        std::function<Outcome(const PreparationControl &control)> prepare;
    };
    using DetachedCopyPlanning = std::function<CopyPlan(const PreparationControl &control)>;

    // A fresh name for the temporary of fileName in the directory at directoryPath.
    QString newTemporaryName(const QString &directoryPath, const QString &fileName);
    qsizetype count() const { return m_files.size(); }

    // Files sealed from bytes the caller holds (an attachment being saved): the temporary, in the
    // directory at directoryPath, that holds bytes sealed for fileName.
    void addSealedFile(SideFileJournal::Directory directory, const QString &directoryPath, const QString &fileName,
        const QByteArray &bytes, const QString &temporaryName);
    // The temporary of fileName holding these very bytes, handed over: from now on the caller places
    // or removes it. None when there is no such file.
    std::optional<QString> takeSealedFile(
        SideFileJournal::Directory directory, const QString &fileName, const QByteArray &bytes);

    // An entry's copy made ahead, or why it is left out.
    struct NoteCopy
    {
        // What the copy was made from: it stands only while the source is stored unchanged.
        QString sourceIdentifier;
        QDateTime sourceDateEdited;
        QString sourceSummary;
        QString sourceContentIdentifier;
        QStringList sourceAttachmentIdentifiers;
        // Why the source is left out, in words for the user; the rest is then empty.
        std::optional<QString> problem;
        QString copyIdentifier;
        QString contentIdentifier;
        // The copy's attachment records, in the source's order.
        QList<RealmAttachment> attachments;
    };
    void addNoteCopy(NoteCopy copy) { m_copies.append(std::move(copy)); }
    // The copy made of the source, handed over; none when there is none.
    std::optional<NoteCopy> takeNoteCopy(const QString &sourceIdentifier);
    // The files of the copies, sealed afresh from their sources' files: the temporary written for a
    // copy's fileName.
    void addCopiedFile(SideFileJournal::Directory directory, const QString &directoryPath, const QString &fileName,
        const QString &temporaryName);
    // The temporary of a copy's fileName, handed over; none when there is none.
    std::optional<QString> takeCopiedFile(SideFileJournal::Directory directory, const QString &fileName);
    // Removes the temporaries recorded since mark (a count of files).
    void discardSince(qsizetype mark);
    // Set when the copies of every source that a copy's transaction is to copy were made ahead: it then
    // reads no source whole itself, and leaves a source whose copy no longer stands to be made again
    // (UncopiedNote::changed).
    void setHoldsEveryCopy(bool holds) { m_holdsEveryCopy = holds; }
    bool holdsEveryCopy() const { return m_holdsEveryCopy; }

    // The content of a new entry: the temporary, in the content directory at directoryPath, that
    // holds bytes sealed as the content of the new entry noteIdentifier, for a content record named
    // contentIdentifier.
    void addNewNoteContent(const QString &noteIdentifier, const QString &directoryPath,
        const QString &contentIdentifier, const QByteArray &bytes, const QString &temporaryName);
    struct NewNoteContent
    {
        QString contentIdentifier;
        QString temporaryName;
    };
    // The content written ahead for the new entry with these very bytes, handed over: from now on the
    // caller places or removes its temporary. None when there is none.
    std::optional<NewNoteContent> takeNewNoteContent(const QString &noteIdentifier, const QByteArray &bytes);

private:
    struct File
    {
        SideFileJournal::Directory directory;
        QString directoryPath;
        QString fileName;
        QByteArray bytes;
        QString temporaryName;
        bool copied = false;
        QString noteIdentifier; // of a new entry whose content this is
    };
    QList<File> m_files;
    QList<NoteCopy> m_copies;
    bool m_holdsEveryCopy = false;
    QList<std::shared_ptr<TemporaryClaim>> m_claims; // of the directories of the files
};
