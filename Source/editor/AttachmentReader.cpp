// SPDX-License-Identifier: MIT
#include "editor/AttachmentReader.h"

#include "platform/ProcessMemory.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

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

// The format the bytes are in, read from the bytes alone; empty when none of the listed ones.
QByteArray detectedFormat(QBuffer &buffer)
{
    const QByteArray format = QImageReader::imageFormat(&buffer).toLower();
    buffer.seek(0);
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
    setAllocationLimit();
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray format = detectedFormat(buffer);
    if (format.isEmpty())
        return std::nullopt;
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    // What the decoder would allocate for the whole picture, before any scaling.
    if (double(size.width()) * size.height() * 4 > double(allocationLimitMegabytes) * 1024 * 1024)
        return std::nullopt;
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

AttachmentReader::Result AttachmentReader::readFiles(
    const QStringList &paths, const std::atomic_bool &cancelled, const std::function<void(int done)> &progress)
{
    Result result;
    int done = 0;
    for (const QString &path : paths) {
        if (cancelled) {
            result.cancelled = true;
            break;
        }
        const QFileInfo info(path);
        const QString name = info.fileName();
        std::optional<File> file;
        // Only regular files (no devices or pipes), and no more than the cap.
        QFile source(path);
        if (info.isFile() && info.size() <= maximumFileSize && source.open(QIODevice::ReadOnly)) {
            std::optional<QByteArray> data = ProcessMemory::readAll(source, maximumFileSize);
            if (data && source.error() == QFileDevice::NoError && data->size() <= maximumFileSize) {
                if (auto thumbnail = makeAttachmentThumbnail(*data))
                    file = File { name, thumbnail->second, std::move(*data), thumbnail->first };
            }
        }
        if (file)
            result.files.append(std::move(*file));
        else
            result.skipped.append(name);
        ++done;
        if (progress)
            progress(done);
    }
    return result;
}
