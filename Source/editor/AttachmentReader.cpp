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

#include <future>
#include <mutex>
#include <system_error>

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

// The thumbnail of the file that source has open, made on a thread of its own from a second reading
// of the file while source is sealed; made here, now, where the file cannot be opened again.
class ThumbnailBeside
{
public:
    ThumbnailBeside(QFile &source, const WholeFileMemory::Identity &identity)
    {
        // A new open of the very file source has open, with a position of its own.
        auto again = std::make_shared<QFile>(QStringLiteral("/proc/self/fd/%1").arg(source.handle()));
        if (again->open(QIODevice::ReadOnly) && WholeFileMemory::identityOf(*again) == identity) {
            try {
                m_pending = std::async(
                    std::launch::async, [again] { return AttachmentReader::makeAttachmentThumbnail(*again); });
                return;
            } catch (const std::system_error &) {
                // No thread to be had: made here, first.
            }
        }
        m_made = AttachmentReader::makeAttachmentThumbnail(source);
        m_taken = true;
    }
    // Waits for it, once.
    const MadeThumbnail &made()
    {
        if (!m_taken) {
            m_made = m_pending.get();
            m_taken = true;
        }
        return m_made;
    }

private:
    std::future<MadeThumbnail> m_pending;
    MadeThumbnail m_made;
    bool m_taken = false;
};

FileTaken takeAttachmentFile(
    const QString &path, const SealedFiles::DetachedAttachmentSealing &seal, const std::atomic_bool &cancelled)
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
    // Its header first: what is no picture is not sealed.
    if (!pictureHeader(source)) {
        if (source.error() != QFileDevice::NoError)
            return refused(Refusal::Unreadable, source.errorString());
        return refused(Refusal::NotTaken);
    }
    if (!seal)
        return refused(Refusal::NotStored);
    ThumbnailBeside thumbnail(source, *before);
    if (!source.seek(0))
        return refused(Refusal::Unreadable, source.errorString());
    SealedAttachmentFiles::Made made = seal(
        source, before->size,
        [&thumbnail]() -> std::optional<QByteArray> {
            const MadeThumbnail &picture = thumbnail.made();
            return picture ? std::optional(picture->first) : std::nullopt;
        },
        cancelled);
    switch (made.problem) {
    case SealedAttachmentFiles::Problem::None:
        break;
    case SealedAttachmentFiles::Problem::Unreadable:
        return refused(Refusal::Unreadable, made.reason);
    case SealedAttachmentFiles::Problem::NotWritten:
        return refused(Refusal::NotStored, made.reason);
    case SealedAttachmentFiles::Problem::NoThumbnail:
        return refused(Refusal::NotTaken);
    case SealedAttachmentFiles::Problem::Stopped:
        return {};
    }
    // Bytes past the size it had are no part of it either.
    char more = 0;
    if (WholeFileMemory::identityOf(source) != before || source.read(&more, 1) != 0)
        return refused(Refusal::Changed);
    const MadeThumbnail &picture = thumbnail.made();
    return { AttachmentReader::File { name, picture->second, picture->first, std::move(made.files) }, std::nullopt };
}

}

AttachmentReader::Result AttachmentReader::readFiles(const QStringList &paths,
    const SealedFiles::DetachedAttachmentSealing &seal, const std::atomic_bool &cancelled,
    const std::function<void(int done)> &progress)
{
    Result result;
    int done = 0;
    for (const QString &path : paths) {
        FileTaken taken;
        if (!cancelled)
            taken = takeAttachmentFile(path, seal, cancelled);
        if (cancelled) {
            result.cancelled = true;
            break;
        }
        if (taken.file)
            result.files.append(std::move(*taken.file));
        else if (taken.skipped)
            result.skipped.append(std::move(*taken.skipped));
        ++done;
        if (progress)
            progress(done);
    }
    return result;
}
