// SPDX-License-Identifier: MIT
#pragma once

#include "library/NotFound.h"
#include "platform/ErrorInfo.h"

#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace FileManagerExtensions {

// True when url is a file URL with a path and a file or directory exists there (links followed).
bool fileExistsAtURL(const QUrl &url);

// The item at path. For a symbolic link with traverseLink, the item the link names (one level, relative
// targets taken from the link's directory) when that exists, else the link itself. None, with error set,
// when nothing is at path.
std::optional<QFileInfo> attributesOfItemAtPathTraverseLinkError(
    const QString &path, bool traverseLink, ErrorInfo *error = nullptr);

// The names of a directory's entries, hidden ones included, in name order; none, with error set, when the
// directory cannot be read.
std::optional<QStringList> contentsOfDirectoryAtURLError(const QUrl &url, ErrorInfo *error = nullptr);
// The same entries as full paths (the directory's path joined with each name).
std::optional<QStringList> fullPathDirectoryContentsAtPathError(const QString &path, ErrorInfo *error = nullptr);

// How many entries of the directory are directories (links to directories count); NotFound when it cannot
// be read.
qsizetype directoryCountAtPath(const QString &path);

// A name not yet taken in directory: name itself, else "base-1.ext", "base-2.ext", ... where base is the name
// up to its first "." and ext the text after its last "." (so "archive.tar.gz" gives "archive-1.gz", and
// "notes" gives "notes-1."). None when the directory does not exist.
std::optional<QString> uniqueFilenameAtPath(const QString &name, const QString &directory);

}
