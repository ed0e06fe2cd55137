// SPDX-License-Identifier: MIT
#include "store/TemporaryClaim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>

#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
{
    // A tidy of another process may take a folder just made, not yet locked, for one left behind and
    // remove it: the lock then holds no folder of that name, and another token is tried.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const QString token = claimLetters();
        const QByteArray path = folderPath(directoryPath, token);
        if (::mkdir(path.constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            return;
        }
        const int folder = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) {
            ::rmdir(path.constData());
            return;
        }
        struct stat locked
        {
        };
        struct stat named
        {
        };
        if (::flock(folder, LOCK_EX | LOCK_NB) == 0 && ::fstat(folder, &locked) == 0
            && ::stat(path.constData(), &named) == 0 && locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
            m_token = token;
            m_folder = folder;
            return;
        }
        ::close(folder);
    }
}

TemporaryClaim::~TemporaryClaim()
{
    if (m_folder >= 0) {
        ::rmdir(folderPath(m_directoryPath, m_token).constData());
        ::close(m_folder);
    }
    Claims &shared = claims();
    const std::lock_guard lock(shared.mutex);
    // A claim made since for the directory stays.
    const auto entry = shared.byDirectory.constFind(m_key);
    if (entry != shared.byDirectory.constEnd() && entry->expired())
        shared.byDirectory.erase(entry);
}

QString TemporaryClaim::temporaryName(const QString &fileName) const
{
    if (m_token.isEmpty())
        return fileName + marker() + claimLetters();
    return fileName + marker() + m_token + QLatin1Char('-') + claimLetters();
}

void TemporaryClaim::removeLeftBehind(const QString &directoryPath, const QStringList &names, const QSet<QString> &kept)
{
    const QDir directory(directoryPath);
    // The folders of the claims looked at: a descriptor, locked here, for those no process holds (-1
    // when the folder is gone), none for those a living process holds.
    QHash<QString, int> free;
    QSet<QString> held;
    const auto isHeld = [&](const QString &token) {
        if (held.contains(token))
            return true;
        if (free.contains(token))
            return false;
        const int folder = ::open(folderPath(directoryPath, token).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0 && ::flock(folder, LOCK_EX | LOCK_NB) != 0) {
            ::close(folder);
            held.insert(token);
            return true;
        }
        free.insert(token, folder);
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
    for (auto folder = free.cbegin(); folder != free.cend(); ++folder) {
        if (folder.value() < 0)
            continue;
        ::rmdir(folderPath(directoryPath, folder.key()).constData());
        ::close(folder.value());
    }
}
