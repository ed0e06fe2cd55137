// SPDX-License-Identifier: MIT
#include "store/PreparedSideFiles.h"

#include "store/TemporaryClaim.h"

#include <QDir>
#include <QFile>

namespace {

// The same buffer, shared, is the usual case and needs no comparison of the bytes.
bool sameBytes(const QByteArray &held, const QByteArray &bytes)
{
    // Unequal sizes fail before any byte is read; two copies of one 50 MB attachment share one
    // buffer, so equal pointers answer without comparing 50 MB.
    return held.size() == bytes.size() && (held.constData() == bytes.constData() || held == bytes);
}

}

PreparedSideFiles::~PreparedSideFiles()
{
    // Only files still held are removed here: each take removes its entry from m_files, so a
    // handed-over temporary is left to the caller.
    for (const File &file : std::as_const(m_files))
        QFile::remove(QDir(file.directoryPath).filePath(file.temporaryName));
}

QString PreparedSideFiles::newTemporaryName(const QString &directoryPath, const QString &fileName)
{
    std::shared_ptr<TemporaryClaim> claim = TemporaryClaim::on(directoryPath);
    const QString name = claim->temporaryName(fileName);
    // The claim is kept so it lasts as long as the set; the check keeps one entry per claim when
    // TemporaryClaim::on gives back one already held.
    if (!m_claims.contains(claim))
        m_claims.append(std::move(claim));
    return name;
}

void PreparedSideFiles::addSealedFile(SideFileJournal::Directory directory, const QString &directoryPath,
    const QString &fileName, const QByteArray &bytes, const QString &temporaryName)
{
    m_files.append({ directory, directoryPath, fileName, bytes, temporaryName });
}

std::optional<QString> PreparedSideFiles::takeSealedFile(
    SideFileJournal::Directory directory, const QString &fileName, const QByteArray &bytes)
{
    for (qsizetype i = 0; i < m_files.size(); ++i) {
        const File &file = m_files.at(i);
        // Copied files and new-entry contents are skipped, so only a file added by addSealedFile
        // can match, and only with the same bytes.
        if (file.copied || !file.noteIdentifier.isEmpty() || file.directory != directory || file.fileName != fileName
            || !sameBytes(file.bytes, bytes))
            continue;
        const QString temporaryName = file.temporaryName;
        m_files.removeAt(i);
        return temporaryName;
    }
    return std::nullopt;
}

std::optional<PreparedSideFiles::NoteCopy> PreparedSideFiles::takeNoteCopy(const QString &sourceIdentifier)
{
    for (qsizetype i = 0; i < m_copies.size(); ++i) {
        if (m_copies.at(i).sourceIdentifier == sourceIdentifier)
            return m_copies.takeAt(i);
    }
    return std::nullopt;
}

void PreparedSideFiles::addCopiedFile(SideFileJournal::Directory directory, const QString &directoryPath,
    const QString &fileName, const QString &temporaryName)
{
    // Copied files hold no bytes; takeCopiedFile matches them by directory and name alone.
    m_files.append({ directory, directoryPath, fileName, QByteArray(), temporaryName, true });
}

std::optional<QString> PreparedSideFiles::takeCopiedFile(SideFileJournal::Directory directory, const QString &fileName)
{
    for (qsizetype i = 0; i < m_files.size(); ++i) {
        const File &file = m_files.at(i);
        if (file.copied && file.directory == directory && file.fileName == fileName)
            return m_files.takeAt(i).temporaryName;
    }
    return std::nullopt;
}

void PreparedSideFiles::discardSince(qsizetype mark)
{
    // Removes from the end: with five files and mark 3, the fifth and then the fourth temporaries
    // are removed, leaving three.
    while (m_files.size() > mark) {
        const File file = m_files.takeLast();
        QFile::remove(QDir(file.directoryPath).filePath(file.temporaryName));
    }
}

void PreparedSideFiles::addNewNoteContent(const QString &noteIdentifier, const QString &directoryPath,
    const QString &contentIdentifier, const QByteArray &bytes, const QString &temporaryName)
{
    // The set noteIdentifier keeps this file from matching takeSealedFile; only takeNewNoteContent
    // hands it over.
    m_files.append({ SideFileJournal::Directory::Content, directoryPath, contentIdentifier, bytes, temporaryName, false,
        noteIdentifier });
}

std::optional<PreparedSideFiles::NewNoteContent> PreparedSideFiles::takeNewNoteContent(
    const QString &noteIdentifier, const QByteArray &bytes)
{
    for (qsizetype i = 0; i < m_files.size(); ++i) {
        const File &file = m_files.at(i);
        // An empty identifier is refused, since every other file has an empty noteIdentifier and
        // would otherwise match.
        if (file.noteIdentifier != noteIdentifier || noteIdentifier.isEmpty() || !sameBytes(file.bytes, bytes))
            continue;
        File taken = m_files.takeAt(i);
        return NewNoteContent { taken.fileName, taken.temporaryName };
    }
    return std::nullopt;
}
