// SPDX-License-Identifier: MIT
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFiles {

namespace {

// Names tried before giving up: a folder holding this many copies of one name is not a normal case.
constexpr int MaxSuffix = 100000;

QByteArray path8(const QString &path)
{
    return QFile::encodeName(path);
}

bool writeOwnerOnly(const QString &path, const QByteArray &bytes)
{
    const int fd = ::open(path8(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool written = ::fchmod(fd, 0600) == 0;
    for (qsizetype done = 0; written && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        done += written ? n : 0;
    }
    written = written && ::fsync(fd) == 0;
    return ::close(fd) == 0 && written;
}

QString hiddenTemporary(const QString &folder, const QString &name)
{
    return QDir(folder).filePath(QStringLiteral(".%1.%2.tmp")
                                     .arg(name)
                                     .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0')));
}

// rename(2) that fails with EEXIST instead of replacing what is at the target (a symbolic link too).
bool renameNoReplace(const QString &from, const QString &to, bool isDirectory)
{
    const QByteArray source = path8(from);
    const QByteArray target = path8(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without RENAME_NOREPLACE. A file: link(2) never replaces either.
    if (!isDirectory) {
        if (::link(source.constData(), target.constData()) != 0)
            return false;
        ::unlink(source.constData());
        return true;
    }
    struct stat info;
    if (::lstat(target.constData(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(source.constData(), target.constData()) == 0;
}

QString nameFor(const QString &baseName, const QString &extension, int suffix)
{
    const QString base = suffix == 0 ? baseName : QStringLiteral("%1 %2").arg(baseName).arg(suffix);
    return extension.isEmpty() ? base : base + QLatin1Char('.') + extension;
}

// Renames the temporary to the first free name; the path, or none (the temporary then stays).
std::optional<QString> place(const QString &temporary, const QString &folder, const QString &baseName,
    const QString &extension, Clash clash, bool isDirectory)
{
    const QDir directory(folder);
    for (int suffix = 0; suffix <= MaxSuffix; ++suffix) {
        const QString target = directory.filePath(nameFor(baseName, extension, suffix));
        if (renameNoReplace(temporary, target, isDirectory))
            return target;
        if (errno != EEXIST && errno != ENOTEMPTY)
            return std::nullopt;
        if (clash == Clash::Fail)
            return std::nullopt;
    }
    return std::nullopt;
}

bool isPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

}

std::optional<QString> writeFile(const QString &folder, const QString &baseName, const QString &extension,
    const QByteArray &bytes, Clash clash)
{
    const QString name = nameFor(baseName, extension, 0);
    if (!isPlainName(name))
        return std::nullopt;
    const QString temporary = hiddenTemporary(folder, name);
    if (!writeOwnerOnly(temporary, bytes)) {
        QFile::remove(temporary);
        return std::nullopt;
    }
    const std::optional<QString> written = place(temporary, folder, baseName, extension, clash, false);
    if (!written)
        QFile::remove(temporary);
    return written;
}

std::optional<QString> writeDirectory(const QString &folder, const QString &baseName, const QString &extension,
    const QList<NamedFile> &files, Clash clash)
{
    const QString name = nameFor(baseName, extension, 0);
    if (!isPlainName(name))
        return std::nullopt;
    for (const NamedFile &file : files) {
        if (!isPlainName(file.first))
            return std::nullopt;
    }
    const QString temporary = hiddenTemporary(folder, name);
    if (::mkdir(path8(temporary).constData(), 0700) != 0)
        return std::nullopt;
    bool written = ::chmod(path8(temporary).constData(), 0700) == 0;
    for (const NamedFile &file : files) {
        if (!written)
            break;
        written = writeOwnerOnly(QDir(temporary).filePath(file.first), file.second);
    }
    std::optional<QString> placed;
    if (written) {
        syncDirectory(temporary);
        placed = place(temporary, folder, baseName, extension, clash, true);
    }
    if (!placed)
        QDir(temporary).removeRecursively();
    return placed;
}

void syncDirectory(const QString &path)
{
    const int fd = ::open(path8(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool makeOwnerOnly(const QString &path)
{
    // Not truncated: whoever writes the file next does that. Non-blocking, so that a pipe at the path
    // does not wait for a reader.
    const int fd = ::open(path8(path).constData(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat status {};
    const bool done = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)
        && ((status.st_mode & 077) == 0 || ::fchmod(fd, status.st_mode & 0700) == 0);
    ::close(fd);
    return done;
}

}
