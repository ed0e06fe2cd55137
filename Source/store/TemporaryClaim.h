// SPDX-License-Identifier: MIT
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

// This process's claim on the temporaries it makes in one directory of the library: files written ahead
// of the commit that puts them in place, and files kept for an editor after the library removed them.
// Their names carry the claim's token, and a folder of that token beside them stays locked (flock) while
// the claim lives. Another process that opens the library and tidies it (a second program, the developer
// tool) so tells them from what a process that has ended left behind, since the kernel frees the lock of
// a process that ends, crashed or not. Whoever in the process holds a temporary of the directory holds
// its claim (one a directory, shared); the last to let go removes the folder. Threads: any.
class TemporaryClaim
{
public:
    // The directory's claim, made when there is none. One whose folder cannot be made or locked names
    // its temporaries without a token, which another process takes for left behind.
    static std::shared_ptr<TemporaryClaim> on(const QString &directoryPath);
    ~TemporaryClaim();
    TemporaryClaim(const TemporaryClaim &) = delete;
    TemporaryClaim &operator=(const TemporaryClaim &) = delete;

    // A fresh temporary's name for fileName: fileName, the marker, the token and random letters.
    QString temporaryName(const QString &fileName) const;
    bool isLocked() const { return m_folder >= 0; }

    // The text in the name of every temporary and of every claim's folder.
    static QString marker() { return QStringLiteral(".pending-"); }

    // At a tidy of the directory: removes the named temporaries (names found there that hold the marker)
    // that no living claim holds, but those in kept, and then the folders among them of claims no process
    // holds. A temporary named without a token is taken for left behind.
    static void removeLeftBehind(const QString &directoryPath, const QStringList &names, const QSet<QString> &kept);

private:
    TemporaryClaim(const QString &directoryPath, const QString &key);

    QString m_directoryPath;
    QString m_key; // the directory as the claims of the process know it
    QString m_token;
    int m_folder = -1; // the locked folder's descriptor
};
