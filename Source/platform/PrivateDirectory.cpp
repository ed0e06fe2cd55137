// SPDX-License-Identifier: MIT
#include "platform/PrivateDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <sys/stat.h>

PrivateDirectory::PrivateDirectory(const QString &folder, const QString &baseName, const QString &extension)
    : m_folder(folder)
    , m_baseName(baseName)
    , m_extension(extension)
{
    // The name the directory will have, e.g. "Notes.bundle", or "Notes" with no extension; the
    // temporary is named after it.
    const QString name = extension.isEmpty() ? baseName : baseName + QLatin1Char('.') + extension;
    if (!PrivateFiles::isPlainName(name))
        return;
    const QString temporary = PrivateFiles::temporaryPath(folder, name);
    const QByteArray path = QFile::encodeName(temporary);
    // mkdir fails when anything, a link included, is already at the temporary path. Its mode is
    // cut by the umask, so chmod then sets exactly 0700.
    if (::mkdir(path.constData(), 0700) != 0)
        return;
    if (::chmod(path.constData(), 0700) != 0) {
        ::rmdir(path.constData());
        return;
    }
    // Set only once the directory exists with its mode; isValid and the destructor test it.
    m_temporary = temporary;
}

PrivateDirectory::~PrivateDirectory()
{
    // After a successful place m_temporary is empty, so a placed directory is kept.
    if (isValid())
        QDir(m_temporary).removeRecursively();
}

PrivateDirectory::Adding PrivateDirectory::addFile(const QString &name, const QByteArray &bytes)
{
    return addFile(name, [&bytes](QIODevice &file) { return file.write(bytes) == bytes.size(); });
}

PrivateDirectory::Adding PrivateDirectory::addFile(
    const QString &name, const std::function<bool(QIODevice &file)> &fill)
{
    if (!isValid())
        return Adding::NotWritten;
    if (!PrivateFiles::isPlainName(name))
        return Adding::NameRefused;
    const QString path = filePath(name);
    // A name that is taken keeps its file; a file this call made and could not fill goes.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return Adding::NameRefused;
    if (PrivateFiles::writeOwnerOnly(path, fill))
        return Adding::Added;
    QFile::remove(path);
    return Adding::NotWritten;
}

bool PrivateDirectory::removeFile(const QString &name)
{
    return isValid() && PrivateFiles::isPlainName(name) && QFile::remove(filePath(name));
}

bool PrivateDirectory::renameFile(const QString &from, const QString &to)
{
    // Refused when something is at to; exists follows links, so a dangling link at to is not seen
    // here.
    return isValid() && PrivateFiles::isPlainName(from) && PrivateFiles::isPlainName(to)
        && !QFileInfo::exists(filePath(to)) && QFile::rename(filePath(from), filePath(to));
}

QString PrivateDirectory::filePath(const QString &name) const
{
    return QDir(m_temporary).filePath(name);
}

std::optional<QString> PrivateDirectory::place(PrivateFiles::Clash clash)
{
    if (!isValid())
        return std::nullopt;
    // Syncs the directory's entries before it is renamed, so the files it lists are durable when
    // it appears under its name.
    PrivateFiles::syncDirectory(m_temporary);
    const std::optional<QString> placed
        = PrivateFiles::place(m_temporary, m_folder, m_baseName, m_extension, clash, true);
    // Cleared so the destructor keeps the placed directory; later calls then return none.
    if (placed)
        m_temporary.clear();
    return placed;
}
