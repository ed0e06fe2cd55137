// SPDX-License-Identifier: MIT
#include "store/TemporaryClaim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>

#include <cerrno>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// In a claim's folder: the file whose lock holds the claim.
constexpr char LockFileName[] = "lock";

struct Claims
{
    std::mutex mutex;
    QHash<QString, std::weak_ptr<TemporaryClaim>> byDirectory;
};

// Never destroyed: the program's facade, made before it and kept until exit, lets go of its claims after
// the statics made later are gone.
Claims &claims()
{
    static Claims *const shared = new Claims;
    return *shared;
}

// Every claim living when something happens to a watched folder looks at its own: there are few.
void watchClaims(int watches)
{
    alignas(inotify_event) char events[4096];
    for (;;) {
        const ssize_t read = ::read(watches, events, sizeof events);
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            return;
        std::vector<std::shared_ptr<TemporaryClaim>> living;
        {
            Claims &shared = claims();
            const std::lock_guard lock(shared.mutex);
            for (const std::weak_ptr<TemporaryClaim> &claim : std::as_const(shared.byDirectory)) {
                if (std::shared_ptr<TemporaryClaim> held = claim.lock())
                    living.push_back(std::move(held));
            }
        }
        for (const std::shared_ptr<TemporaryClaim> &claim : living)
            claim->keepHeld();
    }
}

// The process's watch on the claims' folders, with a thread that waits for it and lives as long as the
// process; -1 when inotify is refused (its limits reached), and a folder removed is then made again only
// at the next temporary.
int claimWatches()
{
    static const int watches = [] {
        const int descriptor = ::inotify_init1(IN_CLOEXEC);
        if (descriptor >= 0)
            std::thread(watchClaims, descriptor).detach();
        return descriptor;
    }();
    return watches;
}

QString claimLetters()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString text;
    for (int i = 0; i < 16; ++i)
        text += QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof letters - 1))]);
    return text;
}

QByteArray folderPath(const QString &directoryPath, const QString &token)
{
    return QFile::encodeName(QDir(directoryPath).filePath(TemporaryClaim::marker() + token));
}

QByteArray lockPath(const QByteArray &folder)
{
    return folder + '/' + LockFileName;
}

// Whether the descriptor's file is the one at the path.
bool isAt(int descriptor, const QByteArray &path)
{
    struct stat opened
    {
    };
    struct stat named
    {
    };
    return ::fstat(descriptor, &opened) == 0 && ::fstatat(AT_FDCWD, path.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// An open-file-description lock: held against every other open of the file, of this process too, and
// kept by network file systems, where flock on a folder is refused (NFS makes flock a lock that needs the
// file open for writing).
bool lockWhole(int descriptor)
{
    struct flock whole
    {
    };
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return ::fcntl(descriptor, F_OFD_SETLK, &whole) == 0;
}

bool lockedElsewhere(int error)
{
    return error == EAGAIN || error == EACCES || error == EWOULDBLOCK;
}

void closeDescriptor(int &descriptor)
{
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
}

// The token in a temporary's name: what follows the marker up to the next '-'. None for a name made
// before claims, and for a claim's folder (whose name starts with the marker).
QString tokenOfTemporary(const QString &name)
{
    const qsizetype marker = name.lastIndexOf(TemporaryClaim::marker());
    if (marker <= 0)
        return {};
    const qsizetype start = marker + TemporaryClaim::marker().size();
    const qsizetype dash = name.indexOf(QLatin1Char('-'), start);
    return dash > start ? name.mid(start, dash - start) : QString();
}

}

std::shared_ptr<TemporaryClaim> TemporaryClaim::on(const QString &directoryPath)
{
    const QString canonical = QFileInfo(directoryPath).canonicalFilePath();
    const QString key = canonical.isEmpty() ? QDir::cleanPath(QDir(directoryPath).absolutePath()) : canonical;
    Claims &shared = claims();
    const std::lock_guard lock(shared.mutex);
    if (std::shared_ptr<TemporaryClaim> claim = shared.byDirectory.value(key).lock())
        return claim;
    std::shared_ptr<TemporaryClaim> claim(new TemporaryClaim(directoryPath, key));
    shared.byDirectory.insert(key, claim);
    return claim;
}

TemporaryClaim::TemporaryClaim(const QString &directoryPath, const QString &key)
    : m_directoryPath(directoryPath)
    , m_key(key)
    , m_token(claimLetters())
{
    keepHeld();
}

TemporaryClaim::~TemporaryClaim()
{
    const int watches = claimWatches();
    if (m_watch >= 0 && watches >= 0)
        ::inotify_rm_watch(watches, m_watch);
    const QByteArray folder = folderPath(m_directoryPath, m_token);
    if (m_lock >= 0 && isAt(m_lock, lockPath(folder)))
        ::unlink(lockPath(folder).constData());
    if (m_folder >= 0 && isAt(m_folder, folder))
        ::rmdir(folder.constData());
    close();
    Claims &shared = claims();
    const std::lock_guard lock(shared.mutex);
    // A claim made since for the directory stays.
    const auto entry = shared.byDirectory.constFind(m_key);
    if (entry != shared.byDirectory.constEnd() && entry->expired())
        shared.byDirectory.erase(entry);
}

void TemporaryClaim::close()
{
    closeDescriptor(m_lock);
    closeDescriptor(m_folder);
    m_flocked = false;
}

bool TemporaryClaim::hold()
{
    const QByteArray folder = folderPath(m_directoryPath, m_token);
    const QByteArray lockFile = lockPath(folder);
    const auto held = [&] {
        if (m_folder >= 0 && !isAt(m_folder, folder))
            close();
        if (m_lock >= 0 && !isAt(m_lock, lockFile))
            closeDescriptor(m_lock);
        return m_folder >= 0 && (m_lock >= 0 || m_flocked);
    };
    // Another process's tidy may take a folder just made, not yet locked, for one left behind and remove
    // it: the folder is then made again.
    for (int attempt = 0; attempt < 6; ++attempt) {
        if (held() && (m_lock >= 0 || attempt > 0))
            return true;
        if (m_folder < 0) {
            if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
                break;
            const int opened = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (opened < 0)
                continue;
            // Older versions look at this lock alone. Held by another: a tidy that is removing the folder.
            m_flocked = ::flock(opened, LOCK_EX | LOCK_NB) == 0;
            if (!m_flocked && lockedElsewhere(errno)) {
                ::close(opened);
                continue;
            }
            m_folder = opened;
            m_madeAgain = true;
        }
        if (m_lock >= 0)
            continue;
        const int lock = ::openat(m_folder, LockFileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (lock < 0) {
            // A folder removed meanwhile is made again. Where the file cannot be made, the folder's flock
            // holds the claim by itself.
            if (errno == ENOENT || m_flocked)
                continue;
            break;
        }
        if (lockWhole(lock)) {
            m_lock = lock;
            continue;
        }
        const bool lockedByAnother = lockedElsewhere(errno);
        ::close(lock);
        if (!lockedByAnother && !m_flocked)
            break;
    }
    if (held())
        return true;
    // Nothing is left that names a claim not held.
    close();
    ::unlink(lockFile.constData());
    ::rmdir(folder.constData());
    return false;
}

void TemporaryClaim::keepHeld()
{
    const std::lock_guard lock(m_mutex);
    const int watches = claimWatches();
    const QByteArray folder = folderPath(m_directoryPath, m_token);
    // A tidy elsewhere may remove the folder between its check and the watch's start: it is looked at
    // once more with the watch on.
    for (int round = 0; round < 2; ++round) {
        m_madeAgain = false;
        const bool held = hold();
        // A folder made again is watched anew; the old one's watch went with it, or stays on the folder
        // moved away, which is no longer the claim's.
        if (m_watch >= 0 && (!held || m_madeAgain)) {
            ::inotify_rm_watch(watches, m_watch);
            m_watch = -1;
        }
        if (!held || watches < 0)
            return;
        if (m_watch < 0) {
            m_watch = ::inotify_add_watch(watches, folder.constData(),
                IN_DELETE_SELF | IN_MOVE_SELF | IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR | IN_DONT_FOLLOW);
        }
        if (m_watch >= 0 && isAt(m_folder, folder))
            return;
    }
}

QString TemporaryClaim::temporaryName(const QString &fileName)
{
    // Named with the token even while the claim cannot be held: it covers the name once it can.
    keepHeld();
    return fileName + marker() + m_token + QLatin1Char('-') + claimLetters();
}

void TemporaryClaim::removeLeftBehind(const QString &directoryPath, const QStringList &names, const QSet<QString> &kept)
{
    const QDir directory(directoryPath);
    // The folders of the claims looked at that no process holds: their descriptors, locked here (-1
    // when there is no such folder or lock file); those held, or that cannot be told free, are kept.
    struct Free
    {
        int folder = -1;
        int lock = -1;
    };
    QHash<QString, Free> free;
    QSet<QString> held;
    const auto isHeld = [&](const QString &token) {
        if (held.contains(token))
            return true;
        if (free.contains(token))
            return false;
        const QByteArray path = folderPath(directoryPath, token);
        Free found;
        found.folder = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (found.folder < 0) {
            if (errno != ENOENT && errno != ENOTDIR) {
                held.insert(token);
                return true;
            }
            free.insert(token, found);
            return false;
        }
        // A folder flocked is held, by an older version perhaps. One whose locks this file system refuses
        // is told by its lock file alone; one with neither told is kept.
        bool told = ::flock(found.folder, LOCK_EX | LOCK_NB) == 0;
        bool locked = !told && lockedElsewhere(errno);
        if (!locked) {
            found.lock = ::openat(found.folder, LockFileName, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
            if (found.lock >= 0) {
                if (lockWhole(found.lock))
                    told = true;
                else
                    locked = lockedElsewhere(errno);
            } else if (errno == ENOENT) {
                // A claim of this version has its lock file from the moment it holds its folder.
                told = true;
            }
        }
        if (locked || !told) {
            closeDescriptor(found.lock);
            closeDescriptor(found.folder);
            held.insert(token);
            return true;
        }
        free.insert(token, found);
        return false;
    };

    QStringList folders;
    for (const QString &name : names) {
        if (name.startsWith(marker())) {
            folders << name.mid(marker().size());
            continue;
        }
        if (kept.contains(name))
            continue;
        const QString token = tokenOfTemporary(name);
        if (!token.isEmpty() && isHeld(token))
            continue;
        QFile::remove(directory.filePath(name));
    }
    for (const QString &token : std::as_const(folders))
        isHeld(token);
    // Each folder goes while it is locked here, after the temporaries of its claim.
    for (auto folder = free.begin(); folder != free.end(); ++folder) {
        if (folder->folder < 0)
            continue;
        // Only the lock file locked here: one made since is a claim's that made the folder again.
        struct stat locked
        {
        };
        struct stat named
        {
        };
        if (folder->lock >= 0 && ::fstat(folder->lock, &locked) == 0
            && ::fstatat(folder->folder, LockFileName, &named, AT_SYMLINK_NOFOLLOW) == 0
            && locked.st_dev == named.st_dev && locked.st_ino == named.st_ino)
            ::unlinkat(folder->folder, LockFileName, 0);
        ::rmdir(folderPath(directoryPath, folder.key()).constData());
        closeDescriptor(folder->lock);
        closeDescriptor(folder->folder);
    }
}
