// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class NoteManager;
class PreparedSideFiles;

// Turns text files into new entries of one journal: one entry per file, dated at the moment its file
// was converted, its body the file's text with its formatting. The files are read and converted one
// after another on a worker, each entry's content sealed and written there ahead of the save request
// that stores it, while the calling thread's event loop turns (the window goes on drawing the sheet
// that stands on it); the request then runs on the calling thread. When the converted texts grow
// past a bound, the entries made so far are stored and a further request takes the rest, so that
// many large files cannot exhaust memory. Reports through a progress of files + 1 units made as a
// child of the thread's current one: advanced after every 100th file, full after the last one. When
// the program quits meanwhile, it stops after the file under way: the entries converted by then are
// stored, and no further file is read.
class NoteImport
{
public:
    enum class Failure
    {
        Unreadable, // the file could not be opened or read
        NotText, // not a kind of document the text system reads
        TooLarge,
        Damaged, // claims to be RTF or RTFD but is broken
        NotStored, // the journal library refused the new entry
    };
    struct Skipped
    {
        QString path;
        Failure reason;
    };

    // The bytes of converted text one save request may carry.
    static constexpr qsizetype DefaultRequestByteLimit = qsizetype(512) * 1024 * 1024;

    NoteImport(NoteManager &store, const QString &folderIdentifier);
    ~NoteImport();

    // Returns when every file is stored or skipped.
    void run(const QStringList &paths);

    // Asked to stop (the program quits): the files not yet converted were left as they are.
    bool wasStopped() const { return m_stopped; }
    // The new entries, in the order of their files.
    const QStringList &importedIdentifiers() const { return m_imported; }
    // The files that gave no entry: those the text system refused in their order, then those the
    // library refused.
    const QList<Skipped> &skipped() const { return m_skipped; }

    void setRequestByteLimit(qsizetype bytes) { m_requestByteLimit = bytes; }

    // The path to read for a chosen one: "TXT.rtf" inside an .rtfd package stands for the package.
    static QString packagePath(const QString &path);

private:
    struct Conversion;
    // Stores the entries the last part of the conversion made, with their contents written ahead
    // (none when writing them failed: nothing of that part is then stored).
    void store(Conversion &conversion, std::shared_ptr<PreparedSideFiles> prepared);

    NoteManager &m_store;
    QString m_folderIdentifier;
    qsizetype m_requestByteLimit = DefaultRequestByteLimit;
    QStringList m_imported;
    QList<Skipped> m_skipped;
    bool m_stopped = false;
};
