// SPDX-License-Identifier: MIT
#pragma once

#include "store/NoteManager.h"
#include "store/SealedFiles.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QIODevice;
class SealedAttachmentFiles;

// Reads picture files for attachments and makes their thumbnails. The kind of picture is told by
// its bytes, never by its name, from a fixed list: PNG, JPEG, GIF, BMP, TIFF and WebP. Safe to run
// on a worker: it touches no widget and no shared state.
class AttachmentReader
{
public:
    // The largest file taken: the library's container stays below 2 GiB.
    static constexpr qint64 maximumFileSize = qint64(512) * 1024 * 1024;
    // The most memory any one picture may need once decoded, in megabytes.
    static constexpr int allocationLimitMegabytes = 256;
    static constexpr int thumbnailMaximumPixelSize = 512;
    static constexpr int thumbnailQuality = 70;

    struct File
    {
        QString filename; // the last path component, shown as text only
        QString type; // "public.png", ...
        QByteArray thumbnailData; // JPEG
        // The picture and its thumbnail sealed into the library's attachment folder, ahead of the save.
        std::shared_ptr<SealedAttachmentFiles> sealed;
    };
    // Why a file was left out.
    enum class Refusal
    {
        NotTaken, // no picture of a listed kind, one too large, or no regular file
        Unreadable, // reason says why
        Changed, // it changed while it was read
        NotStored, // the library's folder took no copy of it; reason says why when the system does
    };
    struct Skipped
    {
        QString filename;
        Refusal refusal = Refusal::NotTaken;
        QString reason; // the system's words
    };
    struct Result
    {
        QList<File> files; // in the order given
        QList<Skipped> skipped;
        bool cancelled = false;
    };

    // Sets the decoders' allocation limit; done once per process, before the first read.
    static void setAllocationLimit();

    // The JPEG thumbnail and the type of a picture's bytes: fitted to 512 px without enlarging,
    // turned as its EXIF orientation says, transparency flattened on white. None for bytes that
    // are no picture of a listed kind or that would need too much memory.
    static std::optional<std::pair<QByteArray, QString>> makeAttachmentThumbnail(const QByteArray &data);
    // The same, read from device (from its start, a piece at a time as the decoder asks for it).
    static std::optional<std::pair<QByteArray, QString>> makeAttachmentThumbnail(QIODevice &device);

    // Reads each regular file, up to the size cap, a piece at a time: once its header shows a picture,
    // seal seals it into the library while its thumbnail is made from a second reading beside it,
    // and then the thumbnail. A file that changes meanwhile (cut short, written) is told as Changed.
    // Once cancelled turns true it stops within the file under way, waiting for no thumbnail.
    // progress(done, total) tells the bytes of the files read so far, of all of them, as they are read.
    static Result readFiles(const QStringList &paths, const SealedFiles::DetachedAttachmentSealing &seal,
        const std::atomic_bool &cancelled, const std::function<void(qint64 done, qint64 total)> &progress = {});
};
