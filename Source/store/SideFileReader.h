// SPDX-License-Identifier: MIT
#pragma once

#include "store/RealmContent.h"
#include "store/RealmManager.h"
#include "store/SideFileJournal.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Reads the sealed side files of the open library (entry texts, attachments and their thumbnails)
// and opens them with the library's password for them; the checks that say why one cannot be read.
class SideFileReader
{
public:
    SideFileReader(const SideFileJournal &sideFiles, const QString &blobPassword);

    // The name of an attachment's thumbnail file.
    static QString thumbnailName(const QString &attachmentIdentifier);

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
    };

    // The file's bytes; none when the library holds no password for its files or it cannot be read.
    std::optional<QByteArray> read(SideFileJournal::Directory directory, const QString &fileName) const;
    // The file opened with the library's password (its plaintext in bytes), or why it does not open,
    // from this one read of it.
    Read open(SideFileJournal::Directory directory, const QString &fileName) const;
    // The file opened with the library's password and sealed afresh under it into the new file that
    // write makes with the filler it is given (SideFileJournal::StreamWriter), a piece at a time: its
    // plaintext is never whole in memory. What is written is worth keeping only when problem is None
    // and written is true.
    struct Resealed
    {
        Problem problem = Problem::None;
        QString reason; // the system's words, for Unreadable
        bool written = false;
    };
    Resealed reseal(SideFileJournal::Directory directory, const QString &fileName,
        const std::function<bool(const SideFileJournal::FileFiller &fill)> &write) const;
    // read, when the bytes have a container's shape.
    std::optional<QByteArray> readSealed(SideFileJournal::Directory directory, const QString &fileName) const;

    std::optional<QByteArray> sealedAttachmentData(const QString &attachmentIdentifier) const;
    std::optional<QByteArray> sealedAttachmentThumbnailData(const QString &attachmentIdentifier) const;
    // The text file that the content record names.
    std::optional<QByteArray> sealedContentData(const std::optional<RealmContent> &content) const;
    std::optional<QByteArray> openSealedData(const QByteArray &sealed) const;
    QList<std::optional<QByteArray>> openSealedDataList(const QList<QByteArray> &sealed) const;

    // Why the text file of the content record cannot be read, in words for the user; none when it reads.
    std::optional<QString> contentProblem(const std::optional<RealmContent> &content) const;
    // The text file of the content record, to be read and opened on any thread (RealmManager::
    // detachedContentRead).
    RealmManager::DetachedContentRead detachedContentRead(const std::optional<RealmContent> &content) const;
    RealmManager::DetachedAttachmentCheck detachedAttachmentCheck() const;

private:
    // The file's bytes as stored.
    Read readFile(SideFileJournal::Directory directory, const QString &fileName) const;
    // Why the text file that the content record names did not open as opened says, in words for the
    // user; none when it did. path: the file's, for the words.
    static std::optional<QString> contentProblemOf(const QString &path, const Read &opened);

    QString m_contentDirectoryPath;
    QString m_attachmentDirectoryPath;
    QString m_blobPassword;
};
