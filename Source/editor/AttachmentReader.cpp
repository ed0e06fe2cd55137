// SPDX-License-Identifier: MIT
#include "editor/AttachmentReader.h"

#include "store/SealedAttachmentFiles.h"
#include "store/SealedFiles.h"
#include "store/WholeFileMemory.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPromise>
#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <mutex>

namespace {

// The decoders taken, by the format name the reader detects, with the type each stores.
std::optional<QString> typeOfFormat(const QByteArray &format)
{
    static const QList<std::pair<QByteArray, QString>> types {
        { "png", QStringLiteral("public.png") },
        { "jpeg", QStringLiteral("public.jpeg") },
        { "jpg", QStringLiteral("public.jpeg") },
        { "gif", QStringLiteral("com.compuserve.gif") },
        { "bmp", QStringLiteral("com.microsoft.bmp") },
        { "tiff", QStringLiteral("public.tiff") },
        { "tif", QStringLiteral("public.tiff") },
        { "webp", QStringLiteral("org.webmproject.webp") },
    };
    for (const auto &[name, type] : types) {
        if (format == name)
            return type;
    }
    return std::nullopt;
}

// The format the bytes are in, read from their first bytes alone; empty when none of the listed ones.
QByteArray detectedFormat(QIODevice &device)
{
    const QByteArray format = QImageReader::imageFormat(&device).toLower();
    device.seek(0);
    return typeOfFormat(format) ? format : QByteArray();
}

}

void AttachmentReader::setAllocationLimit()
{
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(allocationLimitMegabytes); });
}

std::optional<std::pair<QByteArray, QString>> AttachmentReader::makeAttachmentThumbnail(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    return makeAttachmentThumbnail(buffer);
}

namespace {

// The format of the picture device holds from its start, told by its first bytes, and its size by its
// header; none when it is no picture of a listed kind or would need too much memory to decode.
std::optional<std::pair<QByteArray, QSize>> pictureHeader(QIODevice &device)
{
    AttachmentReader::setAllocationLimit();
    if (!device.seek(0))
        return std::nullopt;
    const QByteArray format = detectedFormat(device);
    if (format.isEmpty())
        return std::nullopt;
    const QSize size = QImageReader(&device, format).size();
    if (!device.seek(0) || !size.isValid() || size.isEmpty())
        return std::nullopt;
    // What the decoder would allocate for the whole picture, before any scaling.
    if (double(size.width()) * size.height() * 4 > double(AttachmentReader::allocationLimitMegabytes) * 1024 * 1024)
        return std::nullopt;
    return std::make_pair(format, size);
}

}

std::optional<std::pair<QByteArray, QString>> AttachmentReader::makeAttachmentThumbnail(QIODevice &device)
{
    const std::optional<std::pair<QByteArray, QSize>> header = pictureHeader(device);
    if (!header)
        return std::nullopt;
    const auto &[format, size] = *header;
    QImageReader reader(&device, format);
    reader.setAutoTransform(true);
    // Decoders that can (JPEG, PNG) then decode at the smaller size as they read.
    if (size.width() > thumbnailMaximumPixelSize || size.height() > thumbnailMaximumPixelSize)
        reader.setScaledSize(size.scaled(thumbnailMaximumPixelSize, thumbnailMaximumPixelSize, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    if (image.width() > thumbnailMaximumPixelSize || image.height() > thumbnailMaximumPixelSize)
        image = image.scaled(thumbnailMaximumPixelSize, thumbnailMaximumPixelSize, Qt::KeepAspectRatio,
            Qt::SmoothTransformation);

    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "jpeg");
    writer.setQuality(thumbnailQuality);
    if (!writer.write(flat) || jpeg.isEmpty())
        return std::nullopt;
    return std::make_pair(jpeg, *typeOfFormat(format));
}

namespace {

// One file: taken, with its thumbnail and sealed files, or why not. Stopped leaves both empty.
struct FileTaken
{
    std::optional<AttachmentReader::File> file;
    std::optional<AttachmentReader::Skipped> skipped;
};

using MadeThumbnail = std::optional<std::pair<QByteArray, QString>>;

// A file read through this device from its start: its reads fail once stopped answers true, so that
// a decoder or a seal reading it ends at its next read, and each read is counted.
class WatchedFile : public QIODevice
{
public:
    WatchedFile(QFile &file, std::function<bool()> stopped, std::function<void(qint64 bytes)> counted = {})
        : m_file(file)
        , m_stopped(std::move(stopped))
        , m_counted(std::move(counted))
    {
        // The file buffers its reads already.
        if (m_file.seek(0))
            QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    ~WatchedFile() override { close(); }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_file.size(); }
    bool seek(qint64 position) override { return m_file.seek(position) && QIODevice::seek(position); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_stopped && m_stopped()) {
            setErrorString(QStringLiteral("Stopped"));
            return -1;
        }
        const qint64 read = m_file.read(data, maxSize);
        if (read < 0)
            setErrorString(m_file.errorString());
        else if (read > 0 && m_counted)
            m_counted(read);
        return read;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile &m_file;
    std::function<bool()> m_stopped;
    std::function<void(qint64 bytes)> m_counted;
};

// The thumbnails made beside a seal run in a pool of their own: a worker that waits for one never
// holds up the thread that makes it. It goes at exit, after what still decodes there (a thumbnail
// given up stops at its next read).
QThreadPool &thumbnailPool()
{
    static QThreadPool pool;
    return pool;
}

// The thumbnail of the file that source has open, made by a worker from a second reading of the file
// while source is sealed; made here, now, where the file cannot be opened again. Given up, it is
// awaited by nobody and stops at its next read.
class ThumbnailBeside
{
public:
    ThumbnailBeside(QFile &source, const WholeFileMemory::Identity &identity)
    {
        // A new open of the very file source has open, with a position of its own.
        auto again = std::make_shared<QFile>(QStringLiteral("/proc/self/fd/%1").arg(source.handle()));
        if (again->open(QIODevice::ReadOnly) && WholeFileMemory::identityOf(*again) == identity) {
            auto finished = std::make_shared<QSemaphore>();
            m_finished = finished;
            m_pending = QtConcurrent::run(&thumbnailPool(), [again, finished](QPromise<MadeThumbnail> &promise) {
                WatchedFile picture(*again, [&promise] { return promise.isCanceled(); });
                if (!promise.isCanceled())
                    promise.addResult(AttachmentReader::makeAttachmentThumbnail(picture));
                finished->release();
            });
            return;
        }
        m_made = AttachmentReader::makeAttachmentThumbnail(source);
        m_taken = true;
    }
    ~ThumbnailBeside()
    {
        if (!m_taken)
            m_pending.cancel();
    }
    ThumbnailBeside(const ThumbnailBeside &) = delete;
    ThumbnailBeside &operator=(const ThumbnailBeside &) = delete;

    // Waits for it, once, looking now and then whether stop turned true: then it answers none and
    // the thumbnail is given up.
    const MadeThumbnail &made(const std::atomic_bool &stop)
    {
        if (m_taken)
            return m_made;
        while (!m_finished->tryAcquire(1, StopLookMilliseconds)) {
            if (stop)
                return m_made;
        }
        m_pending.waitForFinished();
        if (m_pending.resultCount() > 0)
            m_made = m_pending.resultAt(0);
        m_taken = true;
        return m_made;
    }

private:
    // How often a wait looks whether it is to stop.
    static constexpr int StopLookMilliseconds = 20;

    QFuture<MadeThumbnail> m_pending;
    std::shared_ptr<QSemaphore> m_finished;
    MadeThumbnail m_made;
    bool m_taken = false;
};

// sealed is told of the bytes of the picture read for its seal as they are read.
FileTaken takeAttachmentFile(const QString &path, const SealedFiles::DetachedAttachmentSealing &seal,
    const std::atomic_bool &cancelled, const std::function<void(qint64 bytes)> &sealed)
{
    using Refusal = AttachmentReader::Refusal;
    const QFileInfo info(path);
    const QString name = info.fileName();
    const auto refused = [&name](Refusal refusal, const QString &reason = {}) {
        return FileTaken { std::nullopt, AttachmentReader::Skipped { name, refusal, reason } };
    };
    // Only regular files: a pipe or a device is not even opened.
    if (info.exists() && !info.isFile())
        return refused(Refusal::NotTaken);
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return refused(Refusal::Unreadable, source.errorString());
    // Taken before the first byte is read and again after the last: a change meanwhile shows.
    const std::optional<WholeFileMemory::Identity> before = WholeFileMemory::identityOf(source);
    if (!before)
        return refused(Refusal::NotTaken);
    if (before->size > AttachmentReader::maximumFileSize)
        return refused(Refusal::NotTaken);
    // A file cut short or written meanwhile ends early or decodes to nothing: that is its change.
    const auto changed = [&source, &before] { return WholeFileMemory::identityOf(source) != before; };
    // Its header first: what is no picture is not sealed.
    if (!pictureHeader(source)) {
        if (changed())
            return refused(Refusal::Changed);
        if (source.error() != QFileDevice::NoError)
            return refused(Refusal::Unreadable, source.errorString());
        return refused(Refusal::NotTaken);
    }
    if (!seal)
        return refused(Refusal::NotStored);
    ThumbnailBeside thumbnail(source, *before);
    if (!source.seek(0))
        return refused(Refusal::Unreadable, source.errorString());
    WatchedFile picture(source, {}, sealed);
    SealedAttachmentFiles::Made made = seal(
        picture, before->size,
        [&thumbnail, &cancelled]() -> std::optional<QByteArray> {
            const MadeThumbnail &jpeg = thumbnail.made(cancelled);
            return jpeg ? std::optional(jpeg->first) : std::nullopt;
        },
        cancelled);
    switch (made.problem) {
    case SealedAttachmentFiles::Problem::None:
        break;
    case SealedAttachmentFiles::Problem::Unreadable:
        // Ended before its size with no error of its own: cut short.
        if (changed() || source.error() == QFileDevice::NoError)
            return refused(Refusal::Changed);
        return refused(Refusal::Unreadable, made.reason);
    case SealedAttachmentFiles::Problem::NotWritten:
        return refused(Refusal::NotStored, made.reason);
    case SealedAttachmentFiles::Problem::NoThumbnail:
        return refused(changed() ? Refusal::Changed : Refusal::NotTaken);
    case SealedAttachmentFiles::Problem::Stopped:
        return {};
    }
    // Bytes past the size it had are no part of it either.
    char more = 0;
    if (changed() || source.read(&more, 1) != 0)
        return refused(Refusal::Changed);
    const MadeThumbnail &jpeg = thumbnail.made(cancelled);
    if (!jpeg)
        return {};
    return { AttachmentReader::File { name, jpeg->second, jpeg->first, std::move(made.files) }, std::nullopt };
}

}

AttachmentReader::Result AttachmentReader::readFiles(const QStringList &paths,
    const SealedFiles::DetachedAttachmentSealing &seal, const std::atomic_bool &cancelled,
    const std::function<void(qint64 done, qint64 total)> &progress)
{
    // Every file's size first: the progress goes with the bytes sealed, also through one large file.
    QList<qint64> sizes;
    qint64 total = 0;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        sizes.append(info.isFile() ? std::clamp<qint64>(info.size(), 0, maximumFileSize) : 0);
        total += sizes.last();
    }
    Result result;
    qint64 done = 0;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        FileTaken taken;
        if (!cancelled) {
            qint64 read = 0;
            taken = takeAttachmentFile(paths.at(i), seal, cancelled, [&, size = sizes.at(i)](qint64 bytes) {
                read += bytes;
                if (progress)
                    progress(done + std::min(read, size), total);
            });
        }
        if (cancelled) {
            result.cancelled = true;
            break;
        }
        if (taken.file)
            result.files.append(std::move(*taken.file));
        else if (taken.skipped)
            result.skipped.append(std::move(*taken.skipped));
        done += sizes.at(i);
        if (progress)
            progress(done, total);
    }
    return result;
}
