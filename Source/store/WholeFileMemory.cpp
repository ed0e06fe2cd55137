// SPDX-License-Identifier: MIT
#include "store/WholeFileMemory.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <sys/stat.h>

namespace {

struct Memory
{
    QMutex mutex;
    QHash<QString, WholeFileMemory::Identity> files;
};

Memory &memory()
{
    static Memory shared;
    return shared;
}

}

std::optional<WholeFileMemory::Identity> WholeFileMemory::identityOf(const QFile &file)
{
    const int descriptor = file.handle();
    struct stat status
    {
    };
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return Identity { quint64(status.st_dev), quint64(status.st_ino), qint64(status.st_size),
        qint64(status.st_mtim.tv_sec), qint64(status.st_mtim.tv_nsec) };
}

bool WholeFileMemory::isKnownWhole(const QString &path, const Identity &identity)
{
    Memory &shared = memory();
    const QMutexLocker lock(&shared.mutex);
    const auto known = shared.files.constFind(path);
    return known != shared.files.constEnd() && *known == identity;
}

void WholeFileMemory::rememberWhole(const QString &path, const Identity &identity)
{
    Memory &shared = memory();
    const QMutexLocker lock(&shared.mutex);
    shared.files.insert(path, identity);
}
