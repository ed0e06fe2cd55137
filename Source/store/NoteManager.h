// SPDX-License-Identifier: MIT
#pragma once

#include "platform/SecureBytes.h"
#include "platform/SortDescriptor.h"
#include "store/Attachment.h"
#include "store/Folder.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/LibraryLocation.h"
#include "store/Note.h"
#include "store/RealmManager.h"
#include "store/SaveRequest.h"
#include "store/SideFileReader.h"
#include "store/Tag.h"
#include "store/TagAssignment.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class LibraryPageCheck;
class PasswordKeeper;
class QuickEntryImportDriver;

// The store facade: the one object the rest of the program asks about the journal library. It
// knows where the library lives, creates it under an encryption password, opens it, verifies and
// changes the password, keeps the password in the keychain, answers every query with fresh value
// objects and runs every change as a save request in one write transaction, announcing each change
// on the default NotificationCenter afterwards.
//
// Main thread only. Reads answer none, empty, 0 or false while no library is open; nothing here
// reports errors other than by its result, and no password, key or blob password is ever logged.
class NoteManager : public QObject
{
    Q_OBJECT
public:
    // The program uses shared(); tests make facades of their own.
    NoteManager();
    ~NoteManager() override;

    static NoteManager &shared();

    // Library location. Every path is worked out once, on first use, and kept for the life of the
    // facade, also when there is no application-group container (then every path is none).
    std::optional<QString> databaseBundlePath();
    std::optional<QString> contentDirectoryPath();
    std::optional<QString> attachmentDirectoryPath();
    std::optional<QString> encryptionKeyFilePath();
    std::optional<QString> temporaryEncryptionKeyFilePath();
    std::optional<QString> realmStorePath();
    // "Share.mutex": the earlier passwords that waiting quick entries may be sealed under
    // (EarlierPasswords), sealed under the password of the key file.
    std::optional<QString> earlierPasswordsFilePath();

    bool isConnected() const;

    // The open library's database turned out damaged or unreadable (a read or a write failed as
    // DatabaseError::meansDamage says). From then on, for the rest of the run, every write is
    // refused (save requests, the quick-entry import, password changes) and reads answer what can
    // still be read. libraryDamaged() is emitted once, when the damage is first found.
    struct Damage
    {
        QString path;
        QString reason;
    };
    const std::optional<Damage> &damage() const { return m_damage; }
    bool isDamaged() const { return m_damage.has_value(); }

    // Whether the open library has been read whole since it was opened. Nothing is written to it
    // before: from the open on, a read of every page runs on a worker thread while the library is
    // read as usual; save requests and password changes wait for it, the quick-entry import starts
    // once it is over, and a page it finds damaged marks the library damaged. A library made in this
    // run counts as whole. libraryFoundWhole() is emitted when the read found no damage.
    bool isFoundWhole() const { return m_foundWhole; }
    // Blocks until that read is over (starting it when none runs); true when the library was found
    // whole, false when it is damaged, closed, or could not be read for a passing reason (a busy
    // file: then it is read again shortly).
    bool waitUntilFoundWhole();
    // Waits for a read of every page that still runs and takes in its result. A program calls it
    // before it ends: the read's thread uses the crypto library, which is torn down at exit.
    void finishPageCheck();
    bool newlyCreated() const { return m_newlyCreated; }

    // True only for directories: a regular file of the same name counts as missing.
    bool databaseBundleExists();
    bool contentDirectoryExists();
    bool attachmentDirectoryExists();
    // The directory exists, or was made now (with the bundle and its parents when missing).
    bool ensureContentDirectory();
    bool ensureAttachmentDirectory();
    // Something exists at the key file's path.
    bool encryptionKeyFileExists();

    // The encryption password in the keychain item, found by its generic attribute alone.
    std::optional<QString> keychainPassword();
    std::optional<QString> readKeychainPassword();
    bool addKeychainPassword(const QString &password);
    bool updateKeychainPassword(const QString &password);

    // Opens the library whose key file opens with password, replacing any library open before. A
    // wrong password leaves the facade and the keychain as they were. An existing library is only
    // ever opened: a database file that is missing, empty or does not open with the key file's key
    // is reported (lastOpenProblem) and nothing is made or written.
    //
    // A keychain that holds another password is brought up to date, after that password is kept
    // among the earlier passwords: the helper may have sealed quick entries under it.
    bool openDatabase(const QString &password);

    // Why the last openDatabase answered false, for the message that tells the user.
    enum class OpenFailure
    {
        None,
        NoLocation, // there is no application-group container
        KeyFileMissing,
        KeyFileUnreadable, // the key file or its folder cannot be read: the reason says why
        KeyFileDamaged, // not a key file: wrong size or format, or no 64-byte key inside
        WrongPassword, // the key file does not open with it (a flipped bit looks the same)
        DatabaseMissing,
        DatabaseDamaged, // empty, or not readable with the key file's key
        DatabaseInaccessible, // cannot be opened, read or written: the reason says why
        FolderInaccessible, // a side-file folder cannot be made or used
    };
    struct OpenProblem
    {
        OpenFailure failure = OpenFailure::None;
        QString path;
        QString reason; // the system's words, where it gave any
    };
    const OpenProblem &lastOpenProblem() const { return m_openProblem; }
    // With false, openDatabase leaves a library as it finds it: no special journal or first
    // setting is given back and no unfinished creation removed (for a check that only reads).
    void setMendsAtOpen(bool mends) { m_mendsAtOpen = mends; }
    // Without a password: KeyFileMissing when nothing is at the key file's path, KeyFileUnreadable
    // when the bundle or the key file cannot be reached or read, None when it can be read.
    OpenProblem keyFileProblem();
    // Seals the database key under newPassword (not empty) in place of the key file, keeps
    // oldPassword among the earlier passwords for the quick entries sealed under it, updates the
    // keychain and imports the waiting quick entries. On failure the key file still opens with
    // oldPassword. Never waits: while another process imports quick entries it answers false and
    // changes nothing; the program's own import pass is finished on the way.
    bool changePassword(const QString &oldPassword, const QString &newPassword);
    // Whether the key file opens with password; works whether or not a library is open.
    bool verifyPassword(const QString &password);
    // Makes a new library under password (not empty) and opens it: key file, database, blob
    // password, settings and the three special journals. A creation that fails removes what it
    // made and never touches a library that was there before.
    bool createDatabase(const QString &password);
    // Gives a library without the "createdDate" setting its first settings, and a library that lacks
    // one of the three special journals that journal, in one save request. True when they are there
    // afterwards. Called at creation and at each open.
    virtual bool createDefaults();

    // Runs the request's transactions in order in one write transaction. True when all of them
    // succeeded and the transaction committed; then one notification per transaction has been
    // posted, in order, before this returns. False when no library is open, a transaction fails,
    // the commit fails or another request is running: nothing of the request is stored (the
    // transactions' results are reset) and nothing is posted. Each transaction goes through the
    // request's transaction step, when it has one.
    virtual bool executeSaveRequest(SaveRequest &request);
    // See RealmManager::detachedAttachmentPreparation; empty while no library is open. A request
    // carrying what it prepared (SaveRequest::setPreparedSideFiles) stores those files as they are.
    using DetachedAttachmentPreparation = RealmManager::DetachedAttachmentPreparation;
    DetachedAttachmentPreparation detachedAttachmentPreparation() const;
    // See RealmManager::detachedAttachmentSealing; empty while no library is open.
    using DetachedAttachmentSealing = RealmManager::DetachedAttachmentSealing;
    DetachedAttachmentSealing detachedAttachmentSealing() const;
    // See RealmManager::detachedContentPreparation; empty while no library is open. A request adding
    // the entry with the same content, carrying the files, stores the content as it was written.
    using DetachedContentPreparation = RealmManager::DetachedContentPreparation;
    DetachedContentPreparation detachedContentPreparation() const;
    // See RealmManager::detachedCopyPlanning; empty while no library is open. A request to copy the
    // same entries that carries what the plan prepared stores the copies made ahead as they are.
    using CopyPlan = RealmManager::CopyPlan;
    using DetachedCopyPlanning = RealmManager::DetachedCopyPlanning;
    DetachedCopyPlanning detachedCopyPlanning(
        const QStringList &noteIdentifiers, const QString &toFolderIdentifier) const;
    // A request is being applied; a request made meanwhile (from a progress sheet's event loop or
    // a bus signal) is refused. saveRequestEnded() is emitted when it is over.
    bool isExecutingSaveRequest() const { return m_executing; }

    // Takes the quick entries that the helper left in the exchange store into the library, each as an
    // entry of its own, with the keychain password. Called after the library opened and each time the
    // helper announces a quick entry. While a save request runs, it waits for the request to end.
    //
    // One import pass runs at a time per library, across processes (a lock file in the bundle held
    // for the pass): while another process imports, this one tries again shortly. A pass works in
    // short batches and lets the event loop run between them, so a long backlog never blocks the
    // windows; each entry is committed before it leaves the exchange store.
    void importSharedNotes();
    // A pass runs, or waits for the library to be found whole.
    bool isImporting() const;
    struct ImportReport
    {
        int imported = 0;
        int notImported = 0; // waiting entries that do not open, or whose save failed
        bool ran = false; // false: no library, no keychain password or no exchange store
        int sealedUnderEarlierPassword = 0; // waiting entries that opened with an earlier password only
        bool failed = false; // the exchange store or the library could not be read to the end
    };
    // A whole pass at once, waiting for another importer to finish first: for the developer tool.
    ImportReport importSharedNotesNow();
    // Fills the open library with sample journals, tags and entries in one save request: a developer
    // command. False when the request failed: then nothing of it was stored.
    bool createSampleData();

    // Reads.
    // Every journal (an empty list while no library is open); none when the read failed.
    std::optional<QList<Folder>> allFolders() const;
    // The children of the parent, or the top-level journals when the parent is none or names no
    // stored journal (an empty list while no library is open); none when the read failed, the
    // parent's included.
    std::optional<QList<Folder>> childFolders(
        const std::optional<QString> &parentIdentifier, const QList<SortDescriptor> &descriptors) const;
    // Counts are 0 while no library is open and none when the read failed.
    std::optional<qint64> childFolderCount(const std::optional<QString> &parentIdentifier) const;
    std::optional<QString> trashFolderIdentifier() const;
    std::optional<QString> unfiledFolderIdentifier() const;
    std::optional<QString> allFolderIdentifier() const;
    // See RealmManager::descendantFolderIdentifiers; an empty list while no library is open.
    std::optional<QStringList> descendantFolderIdentifiers(const QString &identifier) const;
    std::optional<qint64> noteCount(const QString &folderIdentifier) const;
    // None both when there is none and when the read failed.
    std::optional<Folder> folder(const QString &identifier) const;
    // Sets folder to the journal, to none when there is none; false when the read failed or no
    // library is open.
    bool readFolder(const QString &identifier, std::optional<Folder> &folder) const;
    bool isTrashFolder(const QString &identifier) const;
    // The answer of a question the library is asked, which cannot be taken for a yes when the read
    // failed.
    enum class Answer
    {
        Yes,
        No,
        Unreadable,
    };
    Q_ENUM(Answer)
    // Whether a stored journal of the identifier has the type: No when there is none or no library
    // is open.
    Answer isSmartFolder(const QString &identifier) const;
    Answer isAllFolder(const QString &identifier) const;
    // Whether the quick entry with this exchange identifier (RealmShare::exchangeIdentifier) became an
    // entry; Unreadable when no library is open or it could not be read.
    Answer isQuickEntryImported(const QString &exchangeIdentifier) const;
    std::optional<qint64> trashNoteCount() const;
    // The journal's entries in database order; an empty list while no library is open, none when
    // the read failed.
    std::optional<QStringList> noteIdentifiers(const QString &folderIdentifier) const;
    // An empty map while no library is open; none when the read failed.
    std::optional<QMap<QDateTime, bool>> assignedDates(const QString &folderIdentifier) const;
    // assignedDates for another thread; see RealmManager::detachedAssignedDates. Empty while no
    // library is open.
    using DetachedDatesRead = std::function<std::optional<QMap<QDateTime, bool>>()>;
    DetachedDatesRead detachedAssignedDates(const QString &folderIdentifier) const;
    // Every entry (an empty list while no library is open); none when the read failed.
    std::optional<QList<Note>> allNotes() const;
    // Hands out every entry in database order, one at a time, without holding them all at once,
    // until visit answers false; false when the read failed.
    bool forEachNote(const std::function<bool(const Note &)> &visit) const;
    // Every entry, read in up to `slices` parts at once on worker threads, as
    // RealmManager::forEachRealmNoteInSlices says; visit(slice, note) runs on those threads.
    bool forEachNoteInSlices(int slices, const std::function<void(int slice, const Note &)> &visit) const;
    // Every entry with only its identifier, journal, assigned date and favourite mark set (the other
    // fields keep a new Note's values), read from an index: quick even for a large library. They come
    // in no set order; position orders them as forEachNote does.
    bool forEachNoteOutline(const std::function<bool(qint64 position, const Note &)> &visit) const;
    // The outlines of the newest `count` entries by assigned date, of one journal or of all, newest
    // first; position as above. False when the read failed.
    bool forEachNewestNoteOutline(qint64 count, const std::optional<QString> &folderIdentifier,
        const std::function<void(qint64 position, const Note &)> &visit) const;
    // forEachNoteOutline for another thread, on a connection of its own; empty while no library is open.
    using DetachedOutlineRead = std::function<bool(const std::function<bool(qint64 position, const Note &)> &visit)>;
    DetachedOutlineRead detachedNoteOutlineRead() const;
    // At least the number of entries, found without counting them; 0 while no library is open, none
    // when the read failed.
    std::optional<qint64> noteCountBound() const;
    // A read of every entry to run on other threads while the store goes on being used; see
    // RealmManager::detachedRealmNoteRead. Empty while no library is open.
    using DetachedNoteRead = std::function<bool(int slices, const std::function<bool(int slice, const Note &)> &visit)>;
    DetachedNoteRead detachedNoteRead() const;
    // The same with only what an outline lacks: the identifier, summary, search text, time zone
    // and the creation and edit dates (the other fields of the notes visited are left as made).
    DetachedNoteRead detachedRemainingFieldsRead() const;
    // The entries that carry every one of the tags (an empty list for no tags, or while no library is
    // open); none when the read failed.
    std::optional<QList<Note>> notesWithTags(const QStringList &tagIdentifiers) const;
    // None both when there is none and when the read failed.
    std::optional<QString> setting(const QString &key) const;
    // Sets value to the setting's, to none when there is none; false when the read failed or no
    // library is open.
    bool readSetting(const QString &key, std::optional<QString> &value) const;
    // None both when there is none and when the read failed.
    std::optional<Note> note(const QString &identifier) const;
    // Sets note to the entry, to none when there is none; false when the read failed or no library
    // is open.
    bool readNote(const QString &identifier, std::optional<Note> &note) const;
    // The same with only some of its fields (RealmManager::NoteFields); the others keep a new Note's.
    using NoteFields = RealmManager::NoteFields;
    bool readNote(const QString &identifier, std::optional<Note> &note, NoteFields fields) const;
    // The entries of those identifiers that exist, read at once; none when the read failed.
    std::optional<QList<Note>> notesWithIdentifiers(const QStringList &identifiers) const;
    std::optional<QList<Note>> notesWithIdentifiers(const QStringList &identifiers, NoteFields fields) const;
    // See RealmManager::searchTextSizes; empty while no library is open.
    std::optional<QHash<QString, qint64>> searchTextSizes(const QStringList &identifiers) const;
    // notesWithIdentifiers for another thread, on a connection of its own; empty while no library is open.
    using DetachedNotesRead = std::function<std::optional<QList<Note>>()>;
    DetachedNotesRead detachedNotesWithIdentifiers(const QStringList &identifiers) const;
    // The entry's decrypted rich text (RTFD data).
    std::optional<QByteArray> contentData(const QString &noteIdentifier) const;
    // See RealmManager::detachedContentRead. While no library is open, read answers no data and no
    // problem.
    using ContentRead = RealmManager::ContentRead;
    using DetachedContentRead = RealmManager::DetachedContentRead;
    DetachedContentRead detachedContentRead(const QString &noteIdentifier) const;
    // Why the entry's text cannot be read (its file missing, unreadable or failing its check), in
    // words for the user; none when it reads, or when no library is open.
    std::optional<QString> contentProblem(const QString &noteIdentifier) const;
    // The identifiers of the entry's attachments, in database order (an empty list while no library
    // is open); none when the read failed.
    std::optional<QStringList> attachments(const QString &noteIdentifier) const;
    // The entry's attachments themselves, in database order, in one read (an empty list while no
    // library is open); none when the read failed.
    std::optional<QList<Attachment>> noteAttachments(const QString &noteIdentifier) const;
    std::optional<QByteArray> attachmentData(const QString &attachmentIdentifier) const;
    // See RealmManager::detachedAttachmentCheck; empty while no library is open.
    using DetachedAttachmentCheck = RealmManager::DetachedAttachmentCheck;
    DetachedAttachmentCheck detachedAttachmentCheck() const;
    // See RealmManager::holdAttachmentFiles; null while no library is open.
    std::shared_ptr<AttachmentFileHold> holdAttachmentFiles(const QStringList &attachmentIdentifiers) const;
    std::optional<QByteArray> attachmentThumbnailData(const QString &attachmentIdentifier) const;
    // The attachment's data still encrypted, cheap to read; openSealedData opens it when it is
    // needed (it still opens after the attachment was deleted, until the password changes).
    std::optional<QByteArray> sealedAttachmentData(const QString &attachmentIdentifier) const;
    std::optional<QByteArray> openSealedData(const QByteArray &sealed) const;
    // Seals bytes under the library's content password of this moment, as the entries' files are, for
    // openSealedData. It holds its own copy of what it needs, so it may run on any thread and outlive
    // this object; empty while no library is open.
    using DataSealer = std::function<std::optional<QByteArray>(const QByteArray &bytes)>;
    DataSealer dataSealer() const;
    // Opens, side by side, bytes sealed under that password, as read by the sealed… readers; the
    // results in the same order, none for what does not open. The same holds as for dataSealer.
    using DataOpener = std::function<QList<std::optional<QByteArray>>(const QList<QByteArray> &sealed)>;
    DataOpener dataOpener() const;
    // For reads of the entries' files on another thread: the names of their text and picture files, in
    // the order given (RealmManager::sideFilesOfNotes); none when the read failed or no library is open.
    std::optional<QList<NoteSideFiles>> sideFilesOfNotes(const QStringList &noteIdentifiers) const;
    // The reader of the library's side files, which reads files alone and may run on any thread; none
    // while no library is open.
    std::optional<SideFileReader> sideFileReader() const;
    // The content and thumbnail files still encrypted, for a reader that opens several at once
    // with openSealedDataList, side by side on worker threads.
    std::optional<QByteArray> sealedContentData(const QString &noteIdentifier) const;
    std::optional<QByteArray> sealedAttachmentThumbnailData(const QString &attachmentIdentifier) const;
    QList<std::optional<QByteArray>> openSealedDataList(const QList<QByteArray> &sealed) const;
    // None both when there is none and when the read failed.
    std::optional<Attachment> attachment(const QString &attachmentIdentifier) const;
    // Sets attachment to the attachment, to none when there is none; false when the read failed or no
    // library is open.
    bool readAttachment(const QString &attachmentIdentifier, std::optional<Attachment> &attachment) const;
    // Every tag by name (an empty list while no library is open); none when the read failed.
    std::optional<QList<Tag>> allTags() const;
    // None both when there is none and when the read failed.
    std::optional<Tag> tag(const QString &identifier) const;
    // Sets tag to the tag, to none when there is none; false when the read failed or no library is open.
    bool readTag(const QString &identifier, std::optional<Tag> &tag) const;
    // The entry's tag assignments (an empty list while no library is open); none when the read failed.
    std::optional<QList<TagAssignment>> tagAssignments(const QString &noteIdentifier) const;

    // Test access to the open database's data-access object; null while closed.
    RealmManager *realmManager() const { return m_realmManager.get(); }

Q_SIGNALS:
    // A save request is over (committed or not); requests refused meanwhile may be made again.
    void saveRequestEnded();
    // The library was found damaged; see damage().
    void libraryDamaged();
    // The open library was read whole; see isFoundWhole().
    void libraryFoundWhole();
    // An import pass left waiting quick entries that it could not import; emitted once per facade.
    void quickEntriesNotImported(int count);

protected:
    // The steps of a password change, and of an open that brings the keychain up to date, in order;
    // tests stop the program at each.
    enum class KeyStep
    {
        KeyFileOpened,
        EarlierPasswordsKept,
        NewKeyFileWritten,
        KeyFileReplaced,
        KeychainUpdated,
        EarlierPasswordsSettled,
    };
    virtual void keyStepReached(KeyStep step) { Q_UNUSED(step); }
    // Seams for fault injection in tests.
    virtual std::unique_ptr<RealmManager> makeRealmManager(const SecureBytes &key, const QString &storePath,
        const QString &contentDirectoryPath, const QString &attachmentDirectoryPath);
    // Writes the whole file through a temporary in its directory, synced, then renamed over it.
    virtual bool writeFileAtomically(const QString &path, const QByteArray &bytes);

private:
    friend class LibraryCreation;
    friend class LibraryOpening;
    friend class LibraryPageCheckRunner;
    friend class PasswordChange;
    friend class PasswordKeeper;
    friend class QuickEntryImportDriver;

    const std::optional<LibraryLocation> &location();
    std::optional<QString> locationPath(QString LibraryLocation::*member);
    static bool directoryExists(const std::optional<QString> &path);
    bool ensureDirectory(const std::optional<QString> &path);
    // The database key sealed in the key file, opened with password; none, with the reason in
    // m_openProblem, when it cannot be read, is no key file or does not open.
    std::optional<SecureBytes> openKeyFile(const QString &password);
    bool openFailed(OpenFailure failure, const QString &path, const QString &reason = QString());
    bool keyFileIsAsOpened();
    Answer isFolderOfType(const QString &identifier, FolderType type) const;
    // Marks the library damaged when a read or write of the realm manager's database shows damage.
    void watchForDamage(RealmManager &realmManager);
    void markDamaged(const QString &path, const QString &reason, const QString &description);
    // Starts the read of every page of the open library (LibraryPageCheckRunner).
    void startPageCheck();
    // Rewrites the journal list that the helper reads, sealed under password.
    void mirrorSharedFolders(const QString &password);

    bool m_locationResolved = false;
    std::optional<LibraryLocation> m_location;
    std::unique_ptr<RealmManager> m_realmManager;
    SecureBytes m_encryptionKey;
    bool m_newlyCreated = false;
    bool m_executing = false;
    OpenProblem m_openProblem;
    bool m_mendsAtOpen = true;
    std::optional<Damage> m_damage;
    std::unique_ptr<LibraryPageCheck> m_pageCheck;
    bool m_foundWhole = false;
    std::unique_ptr<PasswordKeeper> m_passwords;
    std::unique_ptr<QuickEntryImportDriver> m_imports;
    // The key file's bytes as the last open read them, and as the open library's open read them.
    QByteArray m_keyFileRead;
    QByteArray m_keyFileAtOpen;
};
