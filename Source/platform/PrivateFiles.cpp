// SPDX-License-Identifier: MIT
#include "platform/PrivateFiles.h"

#include "platform/PrivateDirectory.h"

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

// rename(2) that fails with EEXIST instead of replacing what is at the target (a symbolic link too).
bool renameNoReplace(const QString &from, const QString &to, bool isDirectory)
{
    const QByteArray source = path8(from);
    const QByteArray target = path8(to);
    // RENAME_NOREPLACE makes the rename fail with EEXIST when anything, a link too, is at the
    // target; errno is left for place to read.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL is a file system without the flag, ENOSYS a kernel without renameat2; any other
    // failure goes back as it is.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without RENAME_NOREPLACE. A file: link(2) never replaces either.
    if (!isDirectory) {
        // link fails with EEXIST when the target is taken; once linked, the source name is
        // dropped, leaving the file only at the target.
        if (::link(source.constData(), target.constData()) != 0)
            return false;
        ::unlink(source.constData());
        return true;
    }
    struct stat info;
    // rename would replace an empty directory at the target, so anything there is reported as
    // EEXIST first.
    if (::lstat(target.constData(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(source.constData(), target.constData()) == 0;
}

QString nameFor(const QString &baseName, const QString &extension, int suffix)
{
    // E.g. "Notes", "txt": suffix 0 gives "Notes.txt", suffix 2 "Notes 2.txt"; with no extension,
    // "Notes 2".
    const QString base = suffix == 0 ? baseName : QStringLiteral("%1 %2").arg(baseName).arg(suffix);
    return extension.isEmpty() ? base : base + QLatin1Char('.') + extension;
}

}

QString temporaryPath(const QString &folder, const QString &name)
{
    // 64 random bits as 16 lowercase hex digits, zero-padded, the form isTemporaryName in
    // PlaintextTemporaries matches.
    return QDir(folder).filePath(
        QStringLiteral(".%1.%2.tmp").arg(name).arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0')));
}

bool writeOwnerOnly(const QString &path, const std::function<bool(QIODevice &file)> &fill)
{
    // O_EXCL and O_NOFOLLOW refuse an existing file or a link at path; the 0600 here is still cut
    // by the umask.
    const int fd = ::open(path8(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    QFile file;
    // fchmod sets 0600 whatever the umask; the QFile only borrows fd, so fsync and close stay
    // here.
    bool written = ::fchmod(fd, 0600) == 0 && file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
    // flush pushes QFile's buffer into fd before fsync, so the synced file holds everything fill
    // wrote.
    written = written && fill(file) && file.flush();
    file.close();
    written = written && ::fsync(fd) == 0;
    // close is checked too, as it can report a failed write; fd is closed on every path after a
    // successful open.
    return ::close(fd) == 0 && written;
}

std::optional<QString> place(const QString &temporary, const QString &folder, const QString &baseName,
    const QString &extension, Clash clash, bool isDirectory)
{
    const QDir directory(folder);
    // Up to MaxSuffix + 1 names, from the plain one to "<base> 100000".
    for (int suffix = 0; suffix <= MaxSuffix; ++suffix) {
        const QString target = directory.filePath(nameFor(baseName, extension, suffix));
        if (renameNoReplace(temporary, target, isDirectory))
            return target;
        // ENOTEMPTY comes from a directory renamed onto a non-empty directory; both mean the name
        // is taken, and any other error stops the search.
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

std::optional<QString> writeFile(const QString &folder, const QString &baseName, const QString &extension,
    const QByteArray &bytes, Clash clash)
{
    const QString name = nameFor(baseName, extension, 0);
    // Checked once with suffix 0: a suffix only adds a space and digits, so every later name is
    // plain too.
    if (!isPlainName(name))
        return std::nullopt;
    const QString temporary = temporaryPath(folder, name);
    if (!writeOwnerOnly(temporary, [&bytes](QIODevice &file) { return file.write(bytes) == bytes.size(); })) {
        // writeOwnerOnly and place leave the temporary to the caller, so it is removed here on
        // either failure.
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
    // All names are checked before the temporary directory is made, so a bad name leaves nothing
    // behind.
    for (const NamedFile &file : files) {
        if (!isPlainName(file.first))
            return std::nullopt;
    }
    PrivateDirectory directory(folder, baseName, extension);
    for (const NamedFile &file : files) {
        // A failed add, a duplicate name included, returns here and the directory's destructor
        // removes the temporary with its files.
        if (directory.addFile(file.first, file.second) != PrivateDirectory::Adding::Added)
            return std::nullopt;
    }
    return directory.place(clash);
}

void syncDirectory(const QString &path)
{
    // Failures to open or sync are ignored; the caller gets no result.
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
    // Only a regular file counts: a pipe, device or directory gives false. Group and other bits
    // are dropped and the owner's kept, so 0644 becomes 0600 and 0755 becomes 0700; a file with
    // none is left as it is.
    const bool done = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)
        && ((status.st_mode & 077) == 0 || ::fchmod(fd, status.st_mode & 0700) == 0);
    ::close(fd);
    return done;
}

}
