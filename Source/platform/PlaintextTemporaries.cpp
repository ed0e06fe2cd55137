// SPDX-License-Identifier: MIT
#include "platform/PlaintextTemporaries.h"

#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QThreadPool>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Names every record file; removeLeftBehind lists only names with this ending, so other files in
// the record folder are never read or removed.
constexpr char RecordSuffix[] = ".folder";

// A zeroed flock has l_start and l_len 0, which covers the whole file however long it grows.
// F_OFD_SETLK does not wait: it fails with EAGAIN or EACCES when another open file description
// holds the lock, even one in this same process.
bool lockRecord(int descriptor)
{
    struct flock whole
    {
    };
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return ::fcntl(descriptor, F_OFD_SETLK, &whole) == 0;
}

// A temporary of PrivateFiles: ".<name>.<16 hex digits>.tmp".
bool isTemporaryName(const QString &name)
{
    // Matches what temporaryPath makes, e.g. ".a.txt.00000000000000ff.tmp": a leading dot, a name
    // of at least one character, then exactly 16 lowercase hex digits and ".tmp".
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.[0-9a-f]{16}\\.tmp$"));
    return pattern.match(name).hasMatch();
}

// Removes the temporaries in folder that this user owns; links are removed, never followed.
void removeTemporaries(const QString &folder)
{
    const QDir directory(folder);
    const QStringList names
        = directory.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (!isTemporaryName(name))
            continue;
        const QString path = directory.filePath(name);
        struct stat info
        {
        };
        // lstat looks at a link itself, so a link to a directory is not S_ISDIR and goes through
        // QFile::remove, which removes only the link. Entries another user owns are left.
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || info.st_uid != ::getuid())
            continue;
        if (S_ISDIR(info.st_mode))
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
}

struct RecordFound
{
    QString recordPath;
    QString folder; // empty when the record was never written whole
    int descriptor = -1; // locked here; -1 for a record another process holds
};

}

PlaintextTemporaries::Record::Record(QString path, int descriptor)
    : m_path(std::move(path))
    , m_descriptor(descriptor)
{ }

// Unlinked while still locked, so no scan can find this record unlocked before it is gone.
PlaintextTemporaries::Record::~Record()
{
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_descriptor);
}

QString PlaintextTemporaries::recordFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // An unset or relative XDG_STATE_HOME falls back to ~/.local/state, giving e.g.
    // "~/.local/state/<program>/Temporaries".
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QLatin1Char('/') + UserDefaults::programName() + QStringLiteral("/Temporaries");
}

std::unique_ptr<PlaintextTemporaries::Record> PlaintextTemporaries::record(const QString &folder)
{
    const QString records = recordFolder();
    if (!QDir().mkpath(records))
        return nullptr;
    // The name is 64 random bits in hex, without padding; O_EXCL makes a name already taken fail
    // instead of reusing another record.
    const QString path = QDir(records).filePath(
        QString::number(QRandomGenerator::system()->generate64(), 16) + QLatin1String(RecordSuffix));
    const int descriptor
        = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return nullptr;
    std::unique_ptr<Record> made(new Record(path, descriptor));
    // Locked before anything names the folder: a record not locked is one whose writer is gone. The
    // line ends the record: one cut short names no folder.
    const QByteArray line = QFile::encodeName(QDir(folder).absolutePath()) + '\n';
    // On either failure made goes out of scope, unlinking the half-made record and closing its
    // descriptor.
    if (!lockRecord(descriptor) || ::write(descriptor, line.constData(), size_t(line.size())) != line.size())
        return nullptr;
    return made;
}

void PlaintextTemporaries::removeLeftBehind()
{
    const QDir records(recordFolder());
    QList<RecordFound> found;
    QSet<QString> busy;
    // First pass: opens and tries to lock each record, collecting the folders named by records a
    // living process holds, before anything is removed.
    for (const QString &name : records.entryList({ QStringLiteral("*") + QLatin1String(RecordSuffix) }, QDir::Files)) {
        RecordFound record;
        record.recordPath = records.filePath(name);
        const int descriptor
            = ::open(QFile::encodeName(record.recordPath).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor < 0)
            continue;
        QFile file;
        QByteArray contents;
        if (file.open(descriptor, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            contents = file.read(64 * 1024);
        file.close();
        if (contents.endsWith('\n'))
            record.folder = QFile::decodeName(contents.chopped(1));
        if (lockRecord(descriptor)) {
            record.descriptor = descriptor;
        } else {
            ::close(descriptor);
            // EAGAIN or EACCES means another open description holds the lock; any other failure
            // drops the record from both passes.
            if (errno == EAGAIN || errno == EACCES)
                busy.insert(record.folder);
            else
                continue;
        }
        found.append(record);
    }
    // Second pass, only once busy is complete: a folder named both by a dead record and a living
    // one is left, along with the dead record. Closing the descriptor lets go of the lock whether
    // the record was removed or not.
    for (const RecordFound &record : std::as_const(found)) {
        if (record.descriptor < 0)
            continue;
        if (!busy.contains(record.folder)) {
            // A record cut short names no folder and is just unlinked; when a held record has no
            // folder yet, the empty text is in busy and such records are kept as well.
            if (!record.folder.isEmpty())
                removeTemporaries(record.folder);
            ::unlink(QFile::encodeName(record.recordPath).constData());
        }
        ::close(record.descriptor);
    }
}

void PlaintextTemporaries::removeLeftBehindLater()
{
    // Returns at once; the work runs on Qt's global thread pool.
    QThreadPool::globalInstance()->start([] { removeLeftBehind(); });
}
