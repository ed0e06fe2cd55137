// SPDX-License-Identifier: MIT
#pragma once

#include "platform/PrivateFiles.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QIODevice;

// A directory that only its owner may read, filled a file at a time under a hidden temporary name in
// its folder and placed under its name once whole, as PrivateFiles writes one: its files 0600, itself
// 0700, nothing replaced or followed. Until it is placed its files can be read back, renamed and
// removed; one never placed is removed with its files.
class PrivateDirectory
{
public:
    // "<base>.<ext>" in folder to be; isValid() is false when its temporary could not be made.
    PrivateDirectory(const QString &folder, const QString &baseName, const QString &extension);
    ~PrivateDirectory();
    PrivateDirectory(const PrivateDirectory &) = delete;
    PrivateDirectory &operator=(const PrivateDirectory &) = delete;

    bool isValid() const { return !m_temporary.isEmpty(); }

    // What became of a file to add.
    enum class Adding
    {
        Added,
        NameRefused, // no plain name, or one taken: nothing was touched
        NotWritten, // it could not be made, filled (fill answered false) or synced: nothing of it is left
    };
    // A new file of the bytes, or of what fill writes to it a piece at a time.
    Adding addFile(const QString &name, const QByteArray &bytes);
    Adding addFile(const QString &name, const std::function<bool(QIODevice &file)> &fill);
    bool removeFile(const QString &name);
    bool renameFile(const QString &from, const QString &to);
    // Where a file added is, to read it back before the directory is placed.
    QString filePath(const QString &name) const;

    // Syncs the directory and renames it to its name (or the next free one); the path, or none, when
    // the directory is removed.
    std::optional<QString> place(PrivateFiles::Clash clash = PrivateFiles::Clash::NextFreeName);

private:
    QString m_folder;
    QString m_baseName;
    QString m_extension;
    QString m_temporary;
};
