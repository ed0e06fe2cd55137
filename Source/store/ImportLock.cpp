// SPDX-License-Identifier: MIT
#include "store/ImportLock.h"

#include "store/LibraryBundle.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// Answers null when there is no bundle path, the lock file cannot be opened, or the lock is not
// taken.
std::unique_ptr<ImportLock> ImportLock::acquire(Wait wait)
{
    const std::optional<QString> bundle = LibraryBundle::path();
    if (!bundle)
        return nullptr;
    const QByteArray path = QFile::encodeName(QDir(*bundle).filePath(QStringLiteral("Import.lock")));
    // O_NOFOLLOW refuses a symbolic link at the lock path. O_CLOEXEC keeps child processes from
    // inheriting the descriptor and with it the lock.
    const int descriptor = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
        return nullptr;
    int result;
    // The call is retried when a signal interrupts it. With Wait::No, LOCK_NB makes it fail at
    // once if another holder has the lock.
    do
        result = ::flock(descriptor, LOCK_EX | (wait == Wait::Yes ? 0 : LOCK_NB));
    while (result != 0 && errno == EINTR);
    // The descriptor is closed here so a failed attempt does not leak it.
    if (result != 0) {
        ::close(descriptor);
        return nullptr;
    }
    return std::unique_ptr<ImportLock>(new ImportLock(descriptor));
}

// Closing the descriptor releases the flock lock.
ImportLock::~ImportLock()
{
    ::close(m_descriptor);
}
