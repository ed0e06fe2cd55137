// SPDX-License-Identifier: MIT
#include "store/RealmShare.h"

#include "platform/Clock.h"
#include "platform/KeyedArchive.h"
#include "platform/ObjectDatabase.h"
#include "platform/WriteTransaction.h"
#include "shared/EntryText.h"
#include "store/EncryptedContainer.h"
#include "store/LibraryBundle.h"
#include "store/RealmSchema.h"
#include "store/ShareFolder.h"
#include "store/ShareFolderKeys.h"
#include "store/ShareNote.h"
#include "store/ShareNoteKeys.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTimeZone>

#include <limits>

namespace {

// openShare joins this name to the library bundle's path, so both programs must use the same name
// to meet in one file.
constexpr QLatin1String storeFileName { "Share.realm" };

// A journal payload holds four short texts; a quick entry at most the capped text (up to three UTF-8
// bytes per UTF-16 unit) and a few short fields. Anything larger is refused unopened.
constexpr qsizetype maximumFolderPayload = 1024 * 1024;
// With maximumTextLength at 8286208, this allows 3 × 8286208 + 1048576 = 25907200 plaintext bytes.
constexpr qsizetype maximumNotePayload = 3 * RealmShare::maximumTextLength + 1024 * 1024;
// A map of plain values; dates are tagged values one level down.
constexpr int maximumArchiveDepth = 3;

// The archive inside a sealed payload; none when the payload is too large or does not open.
std::optional<QByteArray> openPayload(const QByteArray &sealed, const QString &password, qsizetype maximumSize)
{
    // The limit is on plaintext, so the container's fixed header, IV and HMAC lengths are added
    // before comparing with the sealed size; an oversized payload is refused before any attempt to
    // open it.
    if (sealed.size() > maximumSize + EncryptedContainer::headerLength + EncryptedContainer::ivLength
            + EncryptedContainer::hmacLength)
        return std::nullopt;
    // A wrong password or a damaged container yields no plaintext, which reaches the caller as
    // none.
    return EncryptedContainer::open(sealed, password).plaintext;
}

// Takes the archive by reference so the decrypted bytes can be wiped once decoding is over,
// whether it succeeded or not; only the decoded values outlive the call.
std::optional<KeyedArchive> decodePayload(QByteArray &archive, qsizetype maximumSize)
{
    // The size and depth limits bound how much work a payload from the other process can make the
    // decoder do.
    std::optional<KeyedArchive> decoded = KeyedArchive::fromData(archive, { maximumSize, maximumArchiveDepth });
    wipeByteArray(archive);
    return decoded;
}

// Example: a 10-unit text is returned unchanged; a text of maximumTextLength + 1 units goes to
// truncatedToCharacters with the cap.
QString cappedText(const QString &text)
{
    // Fewer UTF-16 units than the cap means fewer characters too; only a longer text is counted.
    return text.size() > RealmShare::maximumTextLength ? truncatedToCharacters(text, RealmShare::maximumTextLength) : text;
}

}

// Only the password is set here; until openShare succeeds, m_realm stays null and every read or
// write answers false or empty.
RealmShare::RealmShare(const QString &encryptionPassword)
    : m_encryptionPassword(encryptionPassword)
{
}

RealmShare::~RealmShare() = default;

void RealmShare::setEncryptionPassword(const QString &password)
{
    // Takes effect from the next call. Payloads already written stay sealed under the old
    // password, and only smallNote can still open them, through the earlier passwords.
    m_encryptionPassword = password;
}

void RealmShare::setEarlierPasswords(const QStringList &passwords)
{
    // Only smallNote consults these, so journals mirrored under an earlier password are not read
    // back.
    m_earlierPasswords = passwords;
}

bool RealmShare::openShare()
{
    // The bundle lookup runs once per object. Later calls reuse the result even when no bundle was
    // found, so a bundle created afterwards is not picked up.
    if (!m_storePathWorkedOut) {
        m_storePathWorkedOut = true;
        if (const std::optional<QString> bundle = LibraryBundle::path())
            m_storePath = QDir(*bundle).filePath(storeFileName);
    }
    // Without a container there is nowhere to open; an empty path would be refused anyway.
    if (!m_storePath) {
        // This message is kept for openFailure() and cleared by the next successful open.
        m_openFailure = QStringLiteral("there is no shared folder for the library");
        return false;
    }
    DatabaseConfiguration configuration;
    configuration.path = *m_storePath;
    // The full class list, not just the share records, so this file is opened with the same schema
    // as the journal database.
    configuration.schema = RealmSchema::recordClasses();
    DatabaseError error;
    std::unique_ptr<ObjectDatabase> realm = ObjectDatabase::open(configuration, &error);
    // m_realm is left untouched here, so an earlier open handle goes on working.
    if (!realm) {
        m_openFailure = error.message;
        return false;
    }
    m_openFailure.clear();
    // Moving into the unique_ptr destroys any earlier handle.
    m_realm = std::move(realm);
    return true;
}

// Seals a single record. The plain archive is wiped whether or not sealing succeeded, so its bytes
// do not linger in this buffer.
std::optional<QByteArray> RealmShare::seal(const QVariantMap &dictionary) const
{
    QByteArray archive = KeyedArchive::archive(dictionary);
    std::optional<QByteArray> sealed = EncryptedContainer::seal(archive, m_encryptionPassword);
    wipeByteArray(archive);
    return sealed;
}

bool RealmShare::writeSharedFolders(const QList<Folder> &folders)
{
    if (!isUsable())
        return false;
    // Seal first, side by side (each sealing derives its keys): the transaction that other readers
    // wait on holds only the writes.
    QList<QByteArray> archives;
    archives.reserve(folders.size());
    for (const Folder &folder : folders) {
        archives.append(KeyedArchive::archive({
            { ShareFolderKeys::identifier, folder.identifier },
            { ShareFolderKeys::name, folder.name },
            { ShareFolderKeys::parentIdentifier, folder.parentIdentifier.value_or(QString()) },
            { ShareFolderKeys::type, QString::number(rawValue(folder.type)) },
        }));
    }
    // Results come back in input order. A failed seal makes the loop below return before any
    // transaction exists, so the stored list is left as it was.
    QList<std::optional<QByteArray>> sealed = EncryptedContainer::sealAll(archives, m_encryptionPassword);
    for (QByteArray &archive : archives)
        wipeByteArray(archive);
    QList<ShareFolder> records;
    records.reserve(folders.size());
    for (std::optional<QByteArray> &folderArchive : sealed) {
        if (!folderArchive)
            return false;
        ShareFolder record;
        record.folderArchive = std::move(*folderArchive);
        records.append(std::move(record));
    }
    WriteTransaction transaction(*m_realm);
    // Removing every existing ShareFolder first is what turns the adds into a replacement; a
    // negative count means the removal failed.
    if (!transaction.isActive() || m_realm->remove(m_realm->objects<ShareFolder>()) < 0)
        return false;
    for (ShareFolder &record : records) {
        // Returning here leaves the transaction uncommitted.
        if (!m_realm->add(record))
            return false;
    }
    return transaction.commit();
}

// Only the current password is tried. The forEach callback's answer decides the walk: true moves
// on to the next record, false ends it.
QList<SmallFolder> RealmShare::readSharedFolders() const
{
    QList<SmallFolder> folders;
    if (!isUsable())
        return folders;
    m_realm->objects<ShareFolder>().forEach([&](const ShareFolder &record) {
        // A record without an archive is passed over without ending the list.
        if (!record.folderArchive)
            return true;
        std::optional<QByteArray> opened = openPayload(*record.folderArchive, m_encryptionPassword, maximumFolderPayload);
        if (!opened)
            return false; // sealed under another password or damaged: the list ends here
        const std::optional<KeyedArchive> archive = decodePayload(*opened, maximumFolderPayload);
        // A payload that opens but does not decode is skipped, whereas one that does not open ends
        // the list.
        if (!archive)
            return true;
        SmallFolder folder;
        folder.identifier = archive->string(ShareFolderKeys::identifier);
        folder.name = archive->string(ShareFolderKeys::name);
        folder.parentIdentifier = archive->string(ShareFolderKeys::parentIdentifier);
        bool isNumber = false;
        // The type was stored as a decimal string. Example: "3" sets type 3, while "x" or an empty
        // string leaves folder.type at its default.
        const qint64 type = archive->string(ShareFolderKeys::type).toLongLong(&isNumber, 10);
        if (isNumber)
            folder.type = type;
        folders.append(folder);
        return true;
    });
    return folders;
}

bool RealmShare::writeSharedNote(const QString &plainText, const QString &folderIdentifier, bool favorite,
                                 const QString &weather, double latitude, double longitude)
{
    if (!isUsable())
        return false;
    // One timestamp is used for the created, edited and assigned dates, so all three are equal on
    // a new entry.
    const QDateTime now = Clock::shared().now();
    // The text is capped before sealing, so this writer never stores more than maximumTextLength
    // characters.
    const std::optional<QByteArray> sealed = seal({
        { ShareNoteKeys::plainText, cappedText(plainText) },
        { ShareNoteKeys::folderIdentifier, folderIdentifier },
        { ShareNoteKeys::dateCreated, now },
        { ShareNoteKeys::dateEdited, now },
        { ShareNoteKeys::dateAssigned, now },
        { ShareNoteKeys::timeZoneIdentifier, QString::fromUtf8(QTimeZone::systemTimeZoneId()) },
        { ShareNoteKeys::favorite, favorite },
        { ShareNoteKeys::weather, weather },
        { ShareNoteKeys::latitude, latitude },
        { ShareNoteKeys::longitude, longitude },
    });
    if (!sealed)
        return false;
    ShareNote record;
    record.noteArchive = *sealed;
    WriteTransaction transaction(*m_realm);
    // Short-circuit order: add runs only inside an active transaction, and commit runs only after
    // a successful add.
    return transaction.isActive() && m_realm->add(record) && transaction.commit();
}

std::optional<SmallNote> RealmShare::smallNote(const QByteArray &payload) const
{
    std::optional<QByteArray> opened = openPayload(payload, m_encryptionPassword, maximumNotePayload);
    bool earlier = false;
    // Tries the earlier passwords in order, skipping empty ones and any equal to the current
    // password, and stops at the first that opens; earlier is true only when one of them opened
    // it.
    for (qsizetype i = 0; !opened && i < m_earlierPasswords.size(); ++i) {
        if (m_earlierPasswords.at(i) != m_encryptionPassword && !m_earlierPasswords.at(i).isEmpty()) {
            opened = openPayload(payload, m_earlierPasswords.at(i), maximumNotePayload);
            earlier = opened.has_value();
        }
    }
    if (!opened)
        return std::nullopt;
    const std::optional<KeyedArchive> archive = decodePayload(*opened, maximumNotePayload);
    if (!archive)
        return std::nullopt;
    SmallNote note; // dated now: the fallback of each missing date
    // Capped again on reading, because the payload may come from a writer that did not cap it.
    note.plainText = cappedText(archive->string(ShareNoteKeys::plainText));
    note.folderIdentifier = archive->string(ShareNoteKeys::folderIdentifier);
    // Each date falls back to the value SmallNote already holds, so a missing date keeps that
    // default.
    note.dateCreated = archive->date(ShareNoteKeys::dateCreated, note.dateCreated);
    note.dateEdited = archive->date(ShareNoteKeys::dateEdited, note.dateEdited);
    note.dateAssigned = archive->date(ShareNoteKeys::dateAssigned, note.dateAssigned);
    note.timeZoneIdentifier = archive->string(ShareNoteKeys::timeZoneIdentifier);
    note.favorite = archive->boolean(ShareNoteKeys::favorite);
    note.weather = archive->string(ShareNoteKeys::weather);
    note.latitude = archive->real(ShareNoteKeys::latitude);
    note.longitude = archive->real(ShareNoteKeys::longitude);
    note.sealedUnderEarlierPassword = earlier;
    return note;
}

QList<SmallNote> RealmShare::readSharedNotes() const
{
    QList<SmallNote> notes;
    if (!isUsable())
        return notes;
    // Unlike readSharedFolders, a payload that fails to open does not end this walk.
    m_realm->objects<ShareNote>().forEach([&](const ShareNote &record) {
        if (!record.noteArchive)
            return true;
        // One that does not open (another password, damaged, too large) stays and does not stop the rest.
        if (std::optional<SmallNote> note = smallNote(*record.noteArchive)) {
            // The row id and the exact sealed bytes travel with the note so that deleteSharedNote
            // can check the row still holds this payload.
            note->shareRowId = record.rowId();
            note->shareArchive = *record.noteArchive;
            notes.append(std::move(*note));
        }
        return true;
    });
    return notes;
}

// Example: with afterRowId 10 and limit 5, rows from 11 upward are visited until five have been
// counted, opened or not. lastRowId is then the last row visited, ready to be passed back.
RealmShare::SharedNotesBatch RealmShare::readSharedNotes(qint64 afterRowId, int limit) const
{
    SharedNotesBatch batch;
    // Starting from afterRowId means an empty or unusable store hands back the same starting
    // point.
    batch.lastRowId = afterRowId;
    if (!isUsable())
        return batch;
    const bool read = m_realm->objects<ShareNote>()
                          .rowIdsBetween(afterRowId + 1, std::numeric_limits<qint64>::max())
                          .forEach([&](const ShareNote &record) {
                              batch.lastRowId = record.rowId();
                              std::optional<SmallNote> note
                                  = record.noteArchive ? smallNote(*record.noteArchive) : std::nullopt;
                              if (note) {
                                  note->shareRowId = record.rowId();
                                  note->shareArchive = *record.noteArchive;
                                  batch.notes.append(std::move(*note));
                              } else {
                                  ++batch.unreadable; // it stays for a reader that can open it
                              }
                              // Readable and unreadable rows both count toward the limit, so a run
                              // of unreadable rows still ends the batch; with a limit of 0 or
                              // less, exactly one row is still visited.
                              return batch.notes.size() + batch.unreadable < limit;
                          });
    batch.failed = !read;
    return batch;
}

bool RealmShare::deleteSharedNote(const SmallNote &note)
{
    // A row id of zero or below cannot name a stored row, so such a note is refused before any
    // transaction begins.
    if (!isUsable() || note.shareRowId <= 0)
        return false;
    WriteTransaction transaction(*m_realm);
    if (!transaction.isActive())
        return false;
    // The row must still hold the payload that was read, so a reused row number never costs
    // another quick entry.
    std::optional<ShareNote> stored
        = m_realm->objects<ShareNote>().rowIdsBetween(note.shareRowId, note.shareRowId).first();
    // A row whose bytes differ is treated as gone: nothing is removed and the answer is false.
    if (stored && stored->noteArchive != note.shareArchive)
        stored.reset();
    // Commit runs only after a successful remove.
    return stored && m_realm->remove(*stored) && transaction.commit();
}

std::optional<qint64> RealmShare::sharedNoteCount() const
{
    // Only an open store is needed here, not a password, because records are counted without being
    // opened.
    return m_realm ? m_realm->objects<ShareNote>().count() : 0;
}

std::optional<QSet<QString>> RealmShare::sharedNoteIdentifiers() const
{
    if (!m_realm)
        return std::nullopt;
    QSet<QString> identifiers;
    const bool read = m_realm->objects<ShareNote>().forEach([&](const ShareNote &record) {
        // Identifiers are taken from the sealed bytes themselves, so no password is needed.
        if (record.noteArchive)
            identifiers.insert(exchangeIdentifier(*record.noteArchive));
        return true;
    });
    return read ? std::optional(identifiers) : std::nullopt;
}

// The SHA-256 digest of the sealed bytes as 64 lowercase hex characters; equal bytes always give
// an equal identifier.
QString RealmShare::exchangeIdentifier(const QByteArray &payload)
{
    return QString::fromLatin1(QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex());
}
