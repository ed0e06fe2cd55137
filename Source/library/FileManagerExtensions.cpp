// SPDX-License-Identifier: MIT
#include "library/FileManagerExtensions.h"

#include <QDir>

namespace FileManagerExtensions {

namespace {

const QString FileErrorDomain = QStringLiteral("FileError");

// Both directory listings use this. An empty path is refused first because QDir treats it as the
// current directory, which would otherwise be listed.
std::optional<QStringList> directoryEntries(const QString &path, ErrorInfo *error)
{
    const QDir dir(path);
    if (path.isEmpty() || !dir.exists() || !QFileInfo(path).isReadable()) {
        if (error)
            *error = ErrorInfo { FileErrorDomain, QFileDevice::ReadError,
                QStringLiteral("The directory %1 cannot be read.").arg(path) };
        return std::nullopt;
    }
    // Hidden and System widen the list beyond ordinary files and folders, NoDotAndDotDot drops the
    // "." and ".." entries, and QDir::Name sorts by name.
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}

std::optional<QFileInfo> attributesOfItemAtPathTraverseLinkError(
    const QString &path, bool traverseLink, ErrorInfo *error)
{
    const QFileInfo item(path);
    // exists() follows links, so it is false for a dangling link. Checking isSymLink as well lets
    // such a link itself be described.
    if (!item.exists() && !item.isSymLink()) {
        if (error)
            *error = ErrorInfo { FileErrorDomain, QFileDevice::OpenError,
                QStringLiteral("No item exists at %1.").arg(path) };
        return std::nullopt;
    }
    if (traverseLink && item.isSymLink()) {
        // symLinkTarget() reads one level and resolves a relative target against the link's directory.
        const QFileInfo destination(item.symLinkTarget());
        // When the link's target is missing, the link's own info is answered instead of an error.
        if (destination.exists())
            return destination;
    }
    return item;
}

std::optional<QStringList> contentsOfDirectoryAtURLError(const QUrl &url, ErrorInfo *error)
{
    // A non-file URL turns into an empty path here, which directoryEntries refuses.
    return directoryEntries(url.toLocalFile(), error);
}

std::optional<QStringList> fullPathDirectoryContentsAtPathError(const QString &path, ErrorInfo *error)
{
    std::optional<QStringList> names = directoryEntries(path, error);
    if (names) {
        const QDir dir(path);
        for (QString &name : *names)
            name = dir.filePath(name);
    }
    return names;
}

qsizetype directoryCountAtPath(const QString &path)
{
    const QDir dir(path);
    // These are the same checks as directoryEntries, but failure gives NotFound instead of an
    // error. There is no sorting, as only the count is used.
    if (path.isEmpty() || !dir.exists() || !QFileInfo(path).isReadable())
        return NotFound;
    return dir.entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size();
}

std::optional<QString> uniqueFilenameAtPath(const QString &name, const QString &directory)
{
    const QDir dir(directory);
    if (directory.isEmpty() || !QFileInfo::exists(directory))
        return std::nullopt;
    const qsizetype firstDot = name.indexOf(u'.');
    const qsizetype lastDot = name.lastIndexOf(u'.');
    const QString base = firstDot < 0 ? name : name.first(firstDot);
    const QString extension = lastDot < 0 ? QString() : name.sliced(lastDot + 1);
    QString candidate = name;
    // exists() follows links; a dangling link still takes the name.
    auto taken = [&](const QString &file) {
        const QFileInfo info(dir.filePath(file));
        return info.exists() || info.isSymLink();
    };
    // Counts up from 1 until a free name appears. With "report.txt" and "report-1.txt" taken, the
    // loop tries "report-1.txt" and then answers "report-2.txt".
    for (int counter = 1; taken(candidate); ++counter)
        candidate = QStringLiteral("%1-%2.%3").arg(base).arg(counter).arg(extension);
    return candidate;
}

bool fileExistsAtURL(const QUrl &url)
{
    if (!url.isLocalFile())
        return false;
    const QString path = url.toLocalFile();
    return !path.isEmpty() && QFileInfo::exists(path);
}

}
