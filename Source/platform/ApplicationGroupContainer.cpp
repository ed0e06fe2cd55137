// SPDX-License-Identifier: MIT
#include "platform/ApplicationGroupContainer.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>

std::optional<QString> ApplicationGroupContainer::path(const QString &identifier)
{
    if (identifier.isEmpty() || identifier.startsWith(QLatin1Char('.')) || identifier.contains(QLatin1Char('/')))
        return std::nullopt;
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty() || !QDir().mkpath(dataHome))
        return std::nullopt;
    const QString container = QDir(dataHome).absoluteFilePath(identifier);
    // mkdir(2) with the mode, so the directory is never open to others, not even for a moment.
    if (::mkdir(QFile::encodeName(container).constData(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    const QFileInfo info(container);
    if (!info.isDir() || !info.isWritable())
        return std::nullopt;
    return container;
}
