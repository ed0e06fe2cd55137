// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QIODevice;

// Writes files that only their owner may read (files 0600, directories 0700, whatever the umask),
// for plaintext copies of private data. A file or directory is written whole under a hidden
// temporary name in the target folder, synced, and then renamed to its name without replacing or
// following anything already there (RENAME_NOREPLACE). A failed write removes its temporary.
namespace PrivateFiles {

enum class Clash
{
    Fail, // something at the name: the write fails
    NextFreeName, // "<base> 1.<ext>", "<base> 2.<ext>", ... for the first name that is free at the rename
};

using NamedFile = std::pair<QString, QByteArray>; // a plain file name and its bytes

// "<base>.<ext>" in folder (or the next free name); the path written, none on failure. The folder
// itself is not synced: a caller writing many files syncs it once (syncDirectory).
std::optional<QString> writeFile(const QString &folder, const QString &baseName, const QString &extension,
    const QByteArray &bytes, Clash clash = Clash::NextFreeName);
// A directory of the files, named as writeFile names a file.
std::optional<QString> writeDirectory(const QString &folder, const QString &baseName, const QString &extension,
    const QList<NamedFile> &files, Clash clash = Clash::NextFreeName);

void syncDirectory(const QString &path);

// The steps of a write, for PrivateDirectory. A hidden temporary name for name in folder.
QString temporaryPath(const QString &folder, const QString &name);
// Writes a new owner-only file at path (never one already there, nor through a link) with what fill
// writes to it, synced; false when fill answers false or a write fails, the file then left to the caller.
bool writeOwnerOnly(const QString &path, const std::function<bool(QIODevice &file)> &fill);
// Renames the temporary to "<base>.<ext>" in folder, or the next free name, without replacing or
// following anything there; the path, or none (the temporary then stays).
std::optional<QString> place(const QString &temporary, const QString &folder, const QString &baseName,
    const QString &extension, Clash clash, bool isDirectory);
// A name that is a file's own name in its folder: not empty, no "/", ".", ".." or NUL.
bool isPlainName(const QString &name);

// Takes every right of group and others from the regular file at path (a link is followed), making
// it empty with mode 0600 when nothing is there. Programs that rewrite a file keeping its mode
// (QSaveFile, and so QSettings) keep it private. False when that could not be done.
bool makeOwnerOnly(const QString &path);

}
