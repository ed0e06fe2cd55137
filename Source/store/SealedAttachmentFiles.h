// SPDX-License-Identifier: MIT
#pragma once

#include "store/SideFileJournal.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class AttachmentFileHold;
class PreparedSideFiles;
class QIODevice;
class TemporaryClaim;

// A picture being attached and its thumbnail, each sealed under the library's password for its files
// into a temporary of the attachment directory as the picture is attached, long before the save that
// stores them: the picture is read from its own file a piece at a time, so that no buffer of its size
// is made. The temporaries are the process's (TemporaryClaim) and go with the last holder; those a
// crash leaves behind go at the next open, as every unrecorded temporary does. A save stores second
// names of them (writeAhead): a save that fails leaves them for the next one. Threads: any.
class SealedAttachmentFiles
{
public:
    // Why a picture was not sealed.
    enum class Problem
    {
        None,
        Unreadable, // the picture's file failed, or ended early
        NotWritten, // the library's folder took no temporary, or a write failed
        Stopped,
        NoThumbnail, // the thumbnail came to none: the picture is not taken
    };
    struct Made
    {
        std::shared_ptr<SealedAttachmentFiles> files; // null unless problem is None
        Problem problem = Problem::None;
        QString reason; // the system's words, for Unreadable and NotWritten
    };

    // The thumbnail's bytes, asked for once the picture is sealed (it may be made meanwhile); none when
    // there is none.
    using Thumbnail = std::function<std::optional<QByteArray>()>;
    // Seals the length bytes of picture from its position on, and then the thumbnail, into two new
    // temporaries of the directory, each written by write. Nothing is left behind when it fails or
    // stop turns true.
    static Made make(const QString &directoryPath, const QString &password, const SideFileJournal::StreamWriter &write,
        QIODevice &picture, qint64 length, const Thumbnail &thumbnail, const std::atomic_bool &stop);
    // Second names (hard links) of the data and thumbnail files of a stored attachment that hold keeps,
    // as the files of a New attachment: nothing is read. Null when the hold does not have them or
    // the file system makes no links.
    static std::shared_ptr<SealedAttachmentFiles> linkedFrom(
        const AttachmentFileHold &hold, const QString &attachmentIdentifier);
    ~SealedAttachmentFiles();
    SealedAttachmentFiles(const SealedAttachmentFiles &) = delete;
    SealedAttachmentFiles &operator=(const SealedAttachmentFiles &) = delete;

    const QString &directoryPath() const { return m_directoryPath; }
    // The bytes of the two containers.
    qint64 size() const { return m_size; }
    // Whether writeAhead makes second names of the files (hard links, at once) rather than copies.
    bool linksWork() const { return m_linksWork; }
    // What became of the second names writeAhead was asked for.
    enum class SecondNames
    {
        Written,
        Refused, // the two are not in that directory, or the identifier is no attachment's: nothing was tried
        NotWritten, // a link or a copy could not be made (a full disk): nothing of them is left
    };
    // Second names of the two made as temporaries of files for the data and thumbnail files of the
    // attachment (PreparedSideFiles::addCopiedFile): linked, or copied a piece at a time where the file
    // system has no links. Anything but Written records nothing.
    SecondNames writeAhead(
        PreparedSideFiles &files, const QString &directoryPath, const QString &attachmentIdentifier) const;
    // The picture's container and the thumbnail's, read whole; none when they cannot be read.
    std::optional<QByteArray> sealedData() const;
    std::optional<QByteArray> sealedThumbnail() const;

private:
    SealedAttachmentFiles(
        QString directoryPath, std::shared_ptr<TemporaryClaim> claim, SideFileJournal::StreamWriter write);
    // A second name at path for the temporary named name: a hard link, else a copy (where the
    // files have a writer).
    bool secondName(const QString &name, const QString &path) const;
    std::optional<QByteArray> readWhole(const QString &name) const;

    QString m_directoryPath;
    std::shared_ptr<TemporaryClaim> m_claim;
    SideFileJournal::StreamWriter m_write;
    QString m_dataName;
    QString m_thumbnailName;
    qint64 m_size = 0;
    bool m_linksWork = false;
};
