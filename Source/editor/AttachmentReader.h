// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <utility>

// Reads picture files for attachments and makes their thumbnails. The kind of picture is told by
// its bytes, never by its name, from a fixed list: PNG, JPEG, GIF, BMP, TIFF and WebP. Safe to run
// on a worker: it touches no widget and no shared state.
class AttachmentReader
{
public:
    // The largest file taken: a save holds the bytes twice, and the library's container stays
    // below 2 GiB.
    static constexpr qint64 maximumFileSize = qint64(512) * 1024 * 1024;
    // The most memory any one picture may need once decoded, in megabytes.
    static constexpr int allocationLimitMegabytes = 256;
    static constexpr int thumbnailMaximumPixelSize = 512;
    static constexpr int thumbnailQuality = 70;

    struct File
    {
        QString filename; // the last path component, shown as text only
        QString type; // "public.png", ...
        QByteArray data;
        QByteArray thumbnailData; // JPEG
    };
    struct Result
    {
        QList<File> files; // in the order given
        QStringList skipped; // names of the files that were not taken
        bool cancelled = false;
    };

    // Sets the decoders' allocation limit; done once per process, before the first read.
    static void setAllocationLimit();

    // The JPEG thumbnail and the type of a picture's bytes: fitted to 512 px without enlarging,
    // turned as its EXIF orientation says, transparency flattened on white. None for bytes that
    // are no picture of a listed kind or that would need too much memory.
    static std::optional<std::pair<QByteArray, QString>> makeAttachmentThumbnail(const QByteArray &data);

    // Reads each regular file once, up to the size cap, and makes its thumbnail. Stops early when
    // cancelled turns true; progress(done) is called after each file.
    static Result readFiles(const QStringList &paths, const std::atomic_bool &cancelled,
        const std::function<void(int done)> &progress = {});
};
