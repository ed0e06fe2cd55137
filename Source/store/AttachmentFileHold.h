// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

class TemporaryClaim;

// The files of the attachments of an entry shown in an editor, still sealed, read when asked and never
// held open: an entry with thousands of pictures costs no descriptor each. While a hold lives, the
// library's removal of one of its files (the entry deleted elsewhere, whose unsaved edits then become
// a new entry that needs the pictures) renames the file to a temporary name of the process's claim
// instead (TemporaryClaim: another process that opens the library meanwhile leaves it alone); the end
// of the last hold on it removes that name, and one a crash leaves behind goes at the next open with
// the library's other temporaries. Reads are safe on any thread.
class AttachmentFileHold
{
public:
    // Holds the data and thumbnail files of the attachments in the directory.
    AttachmentFileHold(const QString &attachmentDirectoryPath, const QStringList &attachmentIdentifiers);
    // Lets go: a file kept for this hold alone goes now.
    ~AttachmentFileHold();
    AttachmentFileHold(const AttachmentFileHold &) = delete;
    AttachmentFileHold &operator=(const AttachmentFileHold &) = delete;

    // Whether the attachment's data file has a container's shape; only its size and first bytes are read.
    bool hasSealedData(const QString &attachmentIdentifier) const;
    // The whole data file and the thumbnail file, when they have a container's shape; none when the
    // attachment is not held or its file is missing or unreadable.
    std::optional<QByteArray> sealedData(const QString &attachmentIdentifier) const;
    std::optional<QByteArray> sealedThumbnail(const QString &attachmentIdentifier) const;

    // Where the attachment's data file and thumbnail file can be opened now: their own paths, or the
    // names the library's removal kept them under; empty when it is not held.
    std::pair<QString, QString> currentPaths(const QString &attachmentIdentifier) const;

    // The library's removal hook (SideFileJournal::setRemovalHook), set by the first hold: a held file
    // is renamed to a temporary name rather than removed. True when it was (its own name is gone now);
    // false for a file no hold has, which the caller removes itself.
    static bool keepInsteadOfRemoving(const QString &path);

private:
    // The file's path, or the name it was kept under once the library removed it; empty when not held.
    QString currentPath(const QString &path) const;
    // The first limit bytes of a file of at least a container's size, or (limit -1) all of it.
    std::optional<QByteArray> read(const QString &path, qint64 limit) const;
    // All of it, when it has a container's shape.
    std::optional<QByteArray> readSealed(const QString &path) const;
    QString dataPath(const QString &attachmentIdentifier) const;
    QString thumbnailPath(const QString &attachmentIdentifier) const;

    QString m_directoryPath;
    QStringList m_paths;
    // Taken while the hold lives, so that a disk filled meanwhile does not keep its folder from being
    // made when a file must be kept.
    std::shared_ptr<TemporaryClaim> m_claim;
};
