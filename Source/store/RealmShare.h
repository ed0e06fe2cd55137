// SPDX-License-Identifier: MIT
#pragma once

#include "store/Folder.h"
#include "store/SmallFolder.h"
#include "store/SmallNote.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class ObjectDatabase;

// The exchange store "Share.realm" that the two programs write for each other: Larkway mirrors its
// journal list into it, the helper leaves quick entries in it. The file itself is a plain database
// beside the journal database; every record holds one keyed archive sealed with the encrypted
// container under the user's encryption password.
//
// Both programs have the file open at once, so every write is one short transaction (payloads are
// sealed before it begins) and a busy file is waited on. Payloads come from another process: they
// are decoded within size and depth limits, every value is type-checked, quick-entry text is capped,
// and no field reaches SQL except as a bound value.
//
// Every operation but openShare and setEncryptionPassword does nothing, answering false or an empty
// list, while the store is not open or the password is empty. Main thread only.
class RealmShare
{
public:
    // The longest quick-entry text kept, in characters; a longer one is cut there.
    static constexpr qsizetype maximumTextLength = 8286208;

    explicit RealmShare(const QString &encryptionPassword);
    ~RealmShare();
    RealmShare(const RealmShare &) = delete;
    RealmShare &operator=(const RealmShare &) = delete;

    // The open handle stays.
    void setEncryptionPassword(const QString &password);
    // Passwords that quick entries written before a password change may be sealed under: tried in
    // order on a payload that does not open with the encryption password. Writes never use them.
    void setEarlierPasswords(const QStringList &passwords);

    // Opens the file in the shared container's library bundle. The location is worked out on the
    // first call and kept, also when there was no container. Never makes a directory: false until
    // Larkway has created or opened a library. A failed open keeps the earlier handle.
    bool openShare();
    bool isOpen() const { return m_realm != nullptr; }
    // Why the last openShare failed, in the system's or the database's words.
    const QString &openFailure() const { return m_openFailure; }
    // The file's location once openShare has worked it out.
    std::optional<QString> storePath() const { return m_storePathWorkedOut ? m_storePath : std::nullopt; }

    // Replaces the mirrored journal list, in one transaction, so a reader sees the old list or the
    // new one and never a partial one. False when nothing was changed.
    bool writeSharedFolders(const QList<Folder> &folders);
    // The mirrored journals in stored order. A payload that does not open ends the list there.
    QList<SmallFolder> readSharedFolders() const;

    // Adds one quick entry dated now in the local time zone. False when it was not stored.
    bool writeSharedNote(const QString &plainText, const QString &folderIdentifier, bool favorite,
                         const QString &weather, double latitude, double longitude);
    // Every waiting quick entry that opens, in stored order. Nothing is deleted: a caller deletes each
    // one with deleteSharedNote once it has been saved, so an entry that is not saved stays for the
    // next reader. Entries that do not open are skipped and stay.
    QList<SmallNote> readSharedNotes() const;
    // Up to limit waiting quick entries stored after the record afterRowId, in stored order, for an
    // import that works in batches: the next batch starts after lastRowId. Nothing is deleted.
    struct SharedNotesBatch
    {
        QList<SmallNote> notes;
        qint64 lastRowId = 0; // the last record looked at
        int unreadable = 0; // records in the batch that do not open
        bool failed = false; // the store could not be read
    };
    SharedNotesBatch readSharedNotes(qint64 afterRowId, int limit) const;
    // Deletes the stored quick entry that note was read from, in a transaction of its own; false when
    // it could not be deleted (it is then handed out again by the next readSharedNotes).
    bool deleteSharedNote(const SmallNote &note);
    // Waiting quick-entry records, opened or not; 0 when the store is not open, none when it cannot
    // be read.
    std::optional<qint64> sharedNoteCount() const;
    // The exchange identifiers of every waiting quick-entry record, opened or not; none when the store
    // is not open or cannot be read.
    std::optional<QSet<QString>> sharedNoteIdentifiers() const;

    // What tells one stored quick entry from every other: a digest of its sealed payload, which holds
    // fresh random salts, so that no two quick entries share it and the same one always gives it.
    static QString exchangeIdentifier(const QByteArray &payload);

private:
    bool isUsable() const { return m_realm && !m_encryptionPassword.isEmpty(); }
    std::optional<QByteArray> seal(const QVariantMap &dictionary) const;
    std::optional<SmallNote> smallNote(const QByteArray &payload) const;

    std::unique_ptr<ObjectDatabase> m_realm;
    QString m_encryptionPassword;
    QStringList m_earlierPasswords;
    std::optional<QString> m_storePath;
    bool m_storePathWorkedOut = false;
    QString m_openFailure;
};
