// SPDX-License-Identifier: MIT
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

// This process's claim on the temporaries it makes in one directory of the library: files written ahead
// of the commit that puts them in place, and files kept for an editor after the library removed them.
// Their names carry the claim's token, and a folder of that token beside them (".pending-<token>") stays
// locked while the claim lives: a lock file in it by an open-file-description lock, which network file
// systems keep too, and the folder itself by flock where flock works, as older versions look at that
// alone. Another process that opens the library and tidies it (a second program, the developer tool) so
// tells them from what a process that has ended left behind, since the kernel frees the locks of a
// process that ends, crashed or not. A folder removed or moved away while held is made again under the
// same token as soon as the process hears of it; one that cannot be made is asked for again at the next
// temporary. Whoever in the process holds a temporary of the directory holds its claim (one a directory,
// shared); the last to let go removes the folder. Threads: any.
class TemporaryClaim
{
public:
    // The directory's claim, made when there is none.
    static std::shared_ptr<TemporaryClaim> on(const QString &directoryPath);
    ~TemporaryClaim();
    TemporaryClaim(const TemporaryClaim &) = delete;
    TemporaryClaim &operator=(const TemporaryClaim &) = delete;

    // A fresh temporary's name for fileName: fileName, the marker, the token, '-' and random letters.
    // Its folder is made again first when it is gone.
    QString temporaryName(const QString &fileName);

    // The text in the name of every temporary and of every claim's folder.
    static QString marker() { return QStringLiteral(".pending-"); }

    // At a tidy of the directory: removes the named temporaries (names found there that hold the marker)
    // that no living claim holds, but those in kept, and then the folders among them of claims no process
    // holds. A temporary named without a token is taken for left behind; one whose claim cannot be told
    // held or free is kept.
    static void removeLeftBehind(const QString &directoryPath, const QStringList &names, const QSet<QString> &kept);

    // Makes the folder and its lock again where they are gone; the watch on the claims' folders calls it.
    void keepHeld();

private:
    TemporaryClaim(const QString &directoryPath, const QString &key);
    // Makes the folder and its lock again where they are not (or no longer) this claim's; true when
    // both are held. With m_mutex held.
    bool hold();
    void close();

    std::mutex m_mutex;
    QString m_directoryPath;
    QString m_key; // the directory as the claims of the process know it
    QString m_token;
    int m_folder = -1; // the folder's descriptor
    bool m_flocked = false; // false where flock is refused (NFS)
    int m_lock = -1; // the lock file's descriptor, its lock held
    int m_watch = -1; // the folder's watch
    bool m_madeAgain = false; // hold() opened a folder
};
