// SPDX-License-Identifier: MIT
#pragma once

#include "store/Answer.h"
#include "store/ImportReport.h"
#include "store/LibraryDamage.h"
#include "store/LibrarySeams.h"
#include "store/OpenProblem.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class EntryReads;
class EntryScans;
class JournalReads;
struct LibraryState;
class PasswordKeeper;
class QuickEntryImportDriver;
class RealmManager;
class SaveRequest;
class SealedFiles;
class SecureBytes;

// The store facade: the one object the rest of the program asks about the journal library. It
// knows where the library lives, creates it under an encryption password, opens it, verifies and
// changes the password, keeps the password in the keychain, answers every query with fresh value
// objects through the face of its job (journals(), entries(), scans(), sealedFiles()) and runs every
// change as a save request in one write transaction, announcing each change on the default
// NotificationCenter afterwards.
//
// Main thread only. Reads answer none, empty, 0 or false while no library is open; nothing here
// reports errors other than by its result, and no password, key or blob password is ever logged.
class NoteManager : public QObject, private LibrarySeams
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
    using Damage = LibraryDamage;
    const std::optional<Damage> &damage() const;
    bool isDamaged() const;

    // Whether the open library has been read whole since it was opened. Nothing is written to it
    // before: from the open on, a read of every page runs on a worker thread while the library is
    // read as usual; save requests and password changes wait for it, the quick-entry import starts
    // once it is over, and a page it finds damaged marks the library damaged. A library made in this
    // run counts as whole. libraryFoundWhole() is emitted when the read found no damage.
    bool isFoundWhole() const;
    // Blocks until that read is over (starting it when none runs); true when the library was found
    // whole, false when it is damaged, closed, or could not be read for a passing reason (a busy
    // file: then it is read again shortly).
    bool waitUntilFoundWhole();
    // Waits for a read of every page that still runs and takes in its result. A program calls it
    // before it ends: the read's thread uses the crypto library, which is torn down at exit.
    void finishPageCheck();
    bool newlyCreated() const;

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
    using OpenProblem = ::OpenProblem;
    using OpenFailure = OpenProblem::Failure;
    const OpenProblem &lastOpenProblem() const;
    // With false, openDatabase leaves a library as it finds it: no special journal or first
    // setting is given back and no unfinished creation removed (for a check that only reads).
    void setMendsAtOpen(bool mends);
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
    bool createDefaults() override;

    // Runs the request's transactions in order in one write transaction. True when all of them
    // succeeded and the transaction committed; then one notification per transaction has been
    // posted, in order, before this returns. False when no library is open, a transaction fails,
    // the commit fails or another request is running: nothing of the request is stored (the
    // transactions' results are reset) and nothing is posted. Each transaction goes through the
    // request's transaction step, when it has one.
    bool executeSaveRequest(SaveRequest &request) override;
    // A request is being applied; a request made meanwhile (from a progress sheet's event loop or
    // a bus signal) is refused. saveRequestEnded() is emitted when it is over.
    bool isExecutingSaveRequest() const;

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
    using ImportReport = ::ImportReport;
    // A whole pass at once, waiting for another importer to finish first: for the developer tool.
    ImportReport importSharedNotesNow();
    // Fills the open library with sample journals, tags and entries in one save request: a developer
    // command. False when the request failed: then nothing of it was stored.
    bool createSampleData();

    // Yes, No or Unreadable (store/Answer.h), under the name its callers have always used.
    using Answer = ::Answer;
    // Whether the quick entry with this exchange identifier (RealmShare::exchangeIdentifier) became an
    // entry; Unreadable when no library is open or it could not be read.
    Answer isQuickEntryImported(const QString &exchangeIdentifier) const;

    // The reads, by job: journals and settings, one entry and its parts, every entry at once, and
    // the entries' files as stored. Each face reads the library open at the time of the call; include
    // its header to call it.
    JournalReads journals() const;
    EntryReads entries() const;
    EntryScans scans() const;
    SealedFiles sealedFiles() const;

    // The open database's data-access object, which the faces read through; null while closed.
    RealmManager *realmManager() const;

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
    // Tests stop the program at each step of a password change, and of an open that brings the
    // keychain up to date, and fail the making of the realm manager and the writes of whole files.
    using KeyStep = LibrarySeams::KeyStep;
    void keyStepReached(KeyStep step) override { Q_UNUSED(step); }
    std::unique_ptr<RealmManager> makeRealmManager(const SecureBytes &key, const QString &storePath,
        const QString &contentDirectoryPath, const QString &attachmentDirectoryPath) override;
    bool writeFileAtomically(const QString &path, const QByteArray &bytes) override;

private:
    std::unique_ptr<LibraryState> m_state;
    // Made after the state they are handed, and gone before it.
    std::unique_ptr<PasswordKeeper> m_passwords;
    std::unique_ptr<QuickEntryImportDriver> m_imports;
};
