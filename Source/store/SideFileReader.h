// SPDX-License-Identifier: MIT
#pragma once

#include "store/ContentRead.h"
#include "store/SideFileJournal.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class ContainerReader;
class RealmContent;
class QFile;
class QIODevice;

// Reads the sealed side files of the open library (entry texts, attachments and their thumbnails)
// and opens them with the library's password for them; the checks that say why one cannot be read.
class SideFileReader
{
public:
    SideFileReader(const SideFileJournal &sideFiles, const QString &blobPassword);

    // The name of an attachment's thumbnail file.
    static QString thumbnailName(const QString &attachmentIdentifier);
    // Which write of a sealed file these bytes are: its closing HMAC, over fresh salts and IV at every
    // seal, so that no two writes share it and an unchanged file keeps it. Empty for bytes too short
    // to be a container.
    static QByteArray versionOf(QByteArrayView sealed);

    // Why a side file did not open.
    enum class Problem
    {
        None,
        NoPassword, // the library holds no password for its files
        Missing,
        Unreadable,
        Damaged, // no container, or one that fails its check
    };
    // What one read of a side file gave: its bytes, or why there are none.
    struct Read
    {
        std::optional<QByteArray> bytes;
        Problem problem = Problem::None;
        QString reason; // the system's words, for Unreadable
        // Of a file opened: which write of it was read (versionOf).
        QByteArray version;
    };

    // The file's bytes; none when the library holds no password for its files or it cannot be read.
    std::optional<QByteArray> read(SideFileJournal::Directory directory, const QString &fileName) const;
    // The file opened with the library's password (its plaintext in bytes), or why it does not open,
    // from this one read of it.
    Read open(SideFileJournal::Directory directory, const QString &fileName) const;
    // What became of a side file opened with the library's password and sealed afresh under it into
    // a new file.
    struct SealedCopy
    {
        enum class Outcome
        {
            Copied,
            SourceProblem, // the side file cannot be read whole: problem says why
            NotWritten, // the new file could not be made or written whole
            Stopped, // stop turned true first
        };
        Outcome outcome = Outcome::NotWritten;
        Problem problem = Problem::None;
        QString reason; // the system's words, for an Unreadable side file or a new file not written
    };
    // The side file sealed afresh into the new file that write makes with the filler it is given
    // (SideFileJournal::StreamWriter), a piece at a time: its plaintext is never whole in memory. stop,
    // when given, is asked between two pieces. What is written is worth keeping only when Copied.
    using NewFileWrite = std::function<SideFileJournal::FileWrite(const SideFileJournal::FileFiller &fill)>;
    SealedCopy reseal(SideFileJournal::Directory directory, const QString &fileName, const NewFileWrite &write,
        const std::function<bool()> &stop = {}) const;
    // The file opened with the library's password a piece at a time: use reads its plaintext from the
    // reader it is handed (open, at its start) as far as it needs, answering false when it gave up
    // (then nothing more is read). The rest is read through the check alone. What use took is worth
    // keeping only when problem is None and used is true; stopped: shouldStop answered true first.
    struct Streamed
    {
        Problem problem = Problem::None;
        QString reason; // the system's words, for Unreadable
        bool used = false;
        bool stopped = false;
    };
    Streamed openInPieces(SideFileJournal::Directory directory, const QString &fileName,
        const std::function<bool(ContainerReader &plaintext)> &use, const std::function<bool()> &shouldStop = {}) const;
    // The file opened with the library's password for reads at any place (SeekableContainerReader,
    // for decoders that seek): use is handed the reader, at its start, only once the whole file passed
    // its check, and answers whether it took what it needed. Told as openInPieces tells it; a read of
    // use's that failed afterwards makes it Unreadable.
    Streamed openSeekable(SideFileJournal::Directory directory, const QString &fileName,
        const std::function<bool(QIODevice &plaintext)> &use, const std::function<bool()> &shouldStop = {}) const;
    // Where the side file is; empty when the directory is not known.
    QString filePath(SideFileJournal::Directory directory, const QString &fileName) const;
    // Why a side file did not open, in words for the user; what names the file as the user knows it
    // ("Its picture “beach.jpg”").
    static QString problemInWords(Problem problem, const QString &reason, const QString &what);

    // read, when the bytes have a container's shape.
    std::optional<QByteArray> readSealed(SideFileJournal::Directory directory, const QString &fileName) const;

    std::optional<QByteArray> sealedAttachmentData(const QString &attachmentIdentifier) const;
    std::optional<QByteArray> sealedAttachmentThumbnailData(const QString &attachmentIdentifier) const;
    // The text file that the content record names.
    std::optional<QByteArray> sealedContentData(const std::optional<RealmContent> &content) const;

    // The version (versionOf) of the text file that the content record names, from its last bytes
    // alone; none when there is no record or the file cannot be read.
    std::optional<QByteArray> contentVersion(const std::optional<RealmContent> &content) const;
    // Why the text file of the content record cannot be read, in words for the user; none when it reads.
    std::optional<QString> contentProblem(const std::optional<RealmContent> &content) const;
    // The text file of the content record, to be read and opened on any thread (EntryReads::
    // detachedContentRead).
    ContentRead::Detached detachedContentRead(const std::optional<RealmContent> &content) const;

private:
    // Opens the side file for reading into file; why it cannot be read when it does not open.
    std::optional<Read> openFile(SideFileJournal::Directory directory, const QString &fileName, QFile &file) const;
    // The file's bytes as stored.
    Read readFile(SideFileJournal::Directory directory, const QString &fileName) const;
    // Why the text file that the content record names did not open as opened says, in words for the
    // user; none when it did. path: the file's, for the words.
    static std::optional<QString> contentProblemOf(const QString &path, const Read &opened);

    QString m_contentDirectoryPath;
    QString m_attachmentDirectoryPath;
    QString m_blobPassword;
};
