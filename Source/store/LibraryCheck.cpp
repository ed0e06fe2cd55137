// SPDX-License-Identifier: MIT
#include "store/LibraryCheck.h"

#include "store/HardcodedFolderIdentifiers.h"
#include "store/NoteManager.h"
#include "store/RealmManager.h"
#include "platform/ObjectDatabase.h"
#include "store/EntryReads.h"
#include "store/JournalReads.h"
#include "store/SideFileJournal.h"
#include "store/SideFileReader.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace LibraryCheck {

namespace {

// A side file that is missing is "missing"; one that is there but does not open is "damaged".
void checkSideFile(Result &result, const QString &path, bool opens, const QString &role)
{
    if (opens)
        return;
    // QFileInfo::exists follows symbolic links, so a dangling link reads as absent; isSymLink
    // catches it, so it is counted as damaged rather than missing.
    const bool present = QFileInfo::exists(path) || QFileInfo(path).isSymLink();
    result.findings.append({ present ? Finding::Kind::Damaged : Finding::Kind::Missing,
        QStringLiteral("%1 \"%2\"").arg(role, QDir::toNativeSeparators(path)) });
}

void findUnreferenced(Result &result, const QString &directory, const QSet<QString> &named)
{
    // An empty path is skipped, because QDir on an empty string would list the current directory.
    if (directory.isEmpty())
        return;
    // Hidden and system files are listed too, so they are reported as well; directories themselves
    // are never listed.
    const QStringList files = QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &file : files) {
        // Temporaries of a write still open, or left by a crash and removed at the next open.
        if (file.contains(SideFileJournal::temporaryMarker()) || named.contains(file))
            continue;
        result.findings.append({ Finding::Kind::Unreferenced,
            QStringLiteral("file \"%1\", named by no record")
                .arg(QDir::toNativeSeparators(QDir(directory).filePath(file))) });
    }
}

}

QString kindName(Finding::Kind kind)
{
    // Unreferenced breaks out to the shared return after the switch, which also answers for any
    // value outside the enum.
    switch (kind) {
    case Finding::Kind::Damaged:
        return QStringLiteral("damaged");
    case Finding::Kind::Missing:
        return QStringLiteral("missing");
    case Finding::Kind::Unchecked:
        return QStringLiteral("unchecked");
    case Finding::Kind::Unreferenced:
        break;
    }
    return QStringLiteral("unreferenced");
}

Result run(NoteManager &manager)
{
    Result result;
    RealmManager *realm = manager.realmManager();
    // With no library open, the result has no findings, so whole() is true.
    if (!realm)
        return result;
    const QString store = QDir::toNativeSeparators(realm->storePath());

    // None means the integrity check could not run, which is reported as Unchecked with the last
    // error. An empty list means the pages showed no damage.
    if (const std::optional<QStringList> problems = realm->realm()->integrityProblems()) {
        for (const QString &problem : *problems)
            result.findings.append({ Finding::Kind::Damaged, QStringLiteral("\"%1\": %2").arg(store, problem) });
    } else {
        result.findings.append(
            { Finding::Kind::Unchecked, QStringLiteral("\"%1\": %2").arg(store, realm->realm()->lastError().message) });
    }

    // What could not be read is told as such, never as missing.
    const auto unchecked = [&](const QString &what) {
        result.findings.append({ Finding::Kind::Unchecked,
            QStringLiteral("%1, in \"%2\": %3").arg(what, store, realm->realm()->lastError().message) });
    };
    std::optional<QString> blobPassword;
    // A failed read is reported as Unchecked; a read that finds no setting is reported as Missing.
    if (!JournalReads(realm).readSetting(QStringLiteral("blobPassword"), blobPassword))
        unchecked(QStringLiteral("the password of the text files"));
    else if (!blobPassword)
        result.findings.append(
            { Finding::Kind::Missing, QStringLiteral("the password of the text files, in \"%1\"").arg(store) });
    for (const QString &identifier : { HardcodedFolderIdentifiers::all(), HardcodedFolderIdentifiers::unfiled(),
             HardcodedFolderIdentifiers::trash() }) {
        std::optional<RealmFolder> folder;
        if (!realm->records().readRealmFolder(identifier, folder))
            unchecked(QStringLiteral("the journal %1").arg(identifier));
        else if (!folder)
            result.findings.append(
                { Finding::Kind::Missing, QStringLiteral("the journal %1, in \"%2\"").arg(identifier, store) });
    }

    const QString contentDirectory = realm->contentDirectoryPath();
    const QString attachmentDirectory = realm->attachmentDirectoryPath();
    QSet<QString> contentFiles;
    QSet<QString> attachmentFiles;
    // A file is named by no record only when every record that could name it was read.
    bool contentRecordsRead = true;
    bool attachmentRecordsRead = true;
    const SideFileReader files(realm->sideFileJournal(), realm->blobPassword());
    const EntryReads entries(realm);
    // The callback always returns true, so every entry is visited even after a failed read for an
    // earlier one.
    const bool entriesRead = realm->realm()->objects<RealmNote>().forEach([&](const RealmNote &note) {
        ++result.entries;
        std::optional<RealmContent> content;
        if (!realm->records().readRealmContent(note.identifier, content)) {
            contentRecordsRead = false;
            unchecked(QStringLiteral("the text record of entry %1").arg(note.identifier));
        } else if (content) {
            // The text file's name is the content record's identifier, so that name counts as
            // referenced.
            contentFiles.insert(content->identifier);
            checkSideFile(result, QDir(contentDirectory).filePath(content->identifier),
                !files.contentProblem(content),
                QStringLiteral("text file of entry %1").arg(note.identifier));
        } else {
            result.findings.append(
                { Finding::Kind::Missing, QStringLiteral("the text record of entry %1").arg(note.identifier) });
        }
        const std::optional<QStringList> attachments = entries.attachments(note.identifier);
        if (!attachments) {
            attachmentRecordsRead = false;
            unchecked(QStringLiteral("the attachment records of entry %1").arg(note.identifier));
            // Moves on to the next entry without its attachments. attachmentRecordsRead stays
            // false, so the attachment directory is not scanned for unreferenced files.
            return true;
        }
        for (const QString &attachment : *attachments) {
            ++result.attachments;
            // Each attachment names two files, the attachment itself and its thumbnail, and both
            // count as referenced.
            const QString thumbnail = SideFileReader::thumbnailName(attachment);
            attachmentFiles << attachment << thumbnail;
            checkSideFile(result, QDir(attachmentDirectory).filePath(attachment),
                entries.attachmentData(attachment).has_value(),
                QStringLiteral("attachment file of entry %1").arg(note.identifier));
            checkSideFile(result, QDir(attachmentDirectory).filePath(thumbnail),
                entries.attachmentThumbnailData(attachment).has_value(),
                QStringLiteral("thumbnail file of entry %1").arg(note.identifier));
        }
        return true;
    });
    if (!entriesRead)
        unchecked(QStringLiteral("the entries"));
    // The scan runs only when every record was read. For example, if one text record was
    // unreadable, its file would otherwise be wrongly reported as unreferenced.
    if (entriesRead && contentRecordsRead)
        findUnreferenced(result, contentDirectory, contentFiles);
    if (entriesRead && attachmentRecordsRead)
        findUnreferenced(result, attachmentDirectory, attachmentFiles);

    // A page that failed while the records were read.
    if (const std::optional<NoteManager::Damage> &damage = manager.damage()) {
        const QString what = QStringLiteral("\"%1\": %2").arg(QDir::toNativeSeparators(damage->path), damage->reason);
        // The damage is compared by its full text, so a problem that the integrity check already
        // reported is not added again; otherwise it is put first.
        if (std::none_of(
                result.findings.cbegin(), result.findings.cend(), [&](const Finding &f) { return f.what == what; }))
            result.findings.prepend({ Finding::Kind::Damaged, what });
    }
    return result;
}

}
