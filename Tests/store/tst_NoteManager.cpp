// SPDX-License-Identifier: MIT
#include "library/FileManagerExtensions.h"
#include "platform/Notification.h"
#include "platform/NotificationCenter.h"
#include "platform/ObjectDatabase.h"
#include "platform/Query.h"
#include "store/EncryptedContainer.h"
#include "store/EntryReads.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/IdentifierPrefixes.h"
#include "store/ImportedQuickEntries.h"
#include "store/JournalReads.h"
#include "store/LibraryCheck.h"
#include "store/NoteManager.h"
#include "store/NoteManagerNotifications.h"
#include "store/NoteManagerUserInfoKeys.h"
#include "store/RealmFolder.h"
#include "store/RealmManager.h"
#include "store/RealmSchema.h"
#include "store/RealmSetting.h"
#include "store/SaveRequest.h"
#include "store/SaveTransaction.h"
#include "store/SealedFiles.h"
#include "store/Setting.h"
#include "store/Settings.h"
#include "support/MemoryKeychain.h"
#include "support/ReadFailingRealmManager.h"
#include "support/StandardOutputCapture.h"
#include "support/TemporaryDataHome.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <type_traits>
#include <utility>

namespace {

// The identifiers of the three special journals, read once; the tests compare stored trees and
// notifications against them.
const QString All = HardcodedFolderIdentifiers::all();
const QString Unfiled = HardcodedFolderIdentifiers::unfiled();
const QString Trash = HardcodedFolderIdentifiers::trash();
// The generic attribute under which the facade's keychain item is stored. The secret-tool helpers
// below look the item up, clear it and store it by this attribute.
const QString Generic = QStringLiteral("com.vestrel.LarkwayEncryptionPassword");
// The password used to create every library unless a test passes another.
const QString Password = QStringLiteral("correct horse");

// A read that failed cannot pass for a yes: the answers are no truth values to test in an if.
static_assert(!std::is_constructible_v<bool, decltype(std::declval<NoteManager>().journals().isAllFolder(All))>);
// The same holds for isSmartFolder: callers compare against NoteManager::Answer values, as
// readsOfAnOpenLibrary does.
static_assert(!std::is_constructible_v<bool, decltype(std::declval<NoteManager>().journals().isSmartFolder(All))>);
// The same holds for the facade's question whether a quick entry was imported.
static_assert(!std::is_constructible_v<bool, decltype(std::declval<NoteManager>().isQuickEntryImported(All))>);
// The same holds one level down, for the data-access object's imported-quick-entries reader.
static_assert(!std::is_constructible_v<bool,
              decltype(std::declval<RealmManager>().importedQuickEntries().isQuickEntryImported(All))>);

// The item as another program sees it, through secret-tool.
std::optional<QString> secretToolLookup(const QString &generic = Generic)
{
    // Asks secret-tool for the item by the generic attribute alone, the way another program
    // sharing the keychain would.
    const TestSupport::SecretToolRun run
        = TestSupport::secretTool({ QStringLiteral("lookup"), QStringLiteral("generic"), generic });
    // A run that did not finish or exited with a non-zero status counts as no item; init relies on
    // this to read empty right after a clear.
    if (!run.finished || run.exitCode != 0)
        return std::nullopt;
    // The output is taken as it is, with nothing trimmed, and the tests compare it with exact
    // passwords.
    return QString::fromUtf8(run.output);
}

// QVERIFY here returns only from this helper: the calling test goes on but is marked failed. The
// exit status is ignored, so clearing an item that is not there passes.
void secretTool(const QStringList &arguments, const QByteArray &input = {})
{
    QVERIFY(TestSupport::secretTool(arguments, input).finished);
}

// A missing or unreadable file gives an empty array, which cannot be told apart from an empty
// file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Posted
{
    QString name;
    QVariantMap userInfo;
};

// Records what a facade posts, in order.
class Recorder : public QObject
{
public:
    // An empty name subscribes to every notification whose sender is this manager. Each
    // notification is appended before onPost runs, so onPost already sees it in posted.
    explicit Recorder(NoteManager &manager)
    {
        NotificationCenter::defaultCenter().addObserver(this, QString(), &manager, [this](const Notification &n) {
            posted.append({ n.name, n.userInfo });
            if (onPost)
                onPost(n);
        });
    }
    // Only the names, in the order they were posted.
    QStringList names() const
    {
        QStringList list;
        for (const Posted &p : posted)
            list << p.name;
        return list;
    }
    QList<Posted> posted;
    // An optional hook, run after each recording, for checks that must happen while a notification
    // is being delivered.
    std::function<void(const Notification &)> onPost;
};

// A data-access object whose connect, tag insert, read of a journal's entries or read of a setting,
// or the reads in its set, can be made to misbehave.
class TestRealmManager : public TestSupport::ReadFailingRealmManager
{
public:
    using ReadFailingRealmManager::ReadFailingRealmManager;
    bool failConnect = false;
    // Runs before the real tag insert, letting a test act in the middle of a save request.
    std::function<void()> duringAddTag;
    // Held through shared pointers, so flags set on the TestNoteManager after an open reach the
    // data-access object it already made.
    std::shared_ptr<bool> failNoteIdentifierReads = std::make_shared<bool>(false);
    // Setting keys whose reads should fail; an empty list fails none.
    std::shared_ptr<QStringList> failSettingReads = std::make_shared<QStringList>();

    // When the flag is set the real connect is never attempted.
    bool connect() override { return !failConnect && RealmManager::connect(); }
    std::optional<RealmTag> addTag(const QString &identifier, const QString &name) override
    {
        if (duringAddTag)
            duringAddTag();
        return RealmManager::addTag(identifier, name);
    }

protected:
    // A read fails when it matches any of three things: it queries a setting whose key is listed,
    // it reads note identifiers while that flag is set, or it is in the base class's set of
    // failing reads.
    bool fails(const QueryDescription &query, ObjectDatabase::ReadKind kind) const override
    {
        // The schema is matched by the address of the setting record class, not by name.
        if (query.schema() == &RealmSetting::recordClass()) {
            // A setting query that does not filter on the key gives no key and is never failed
            // here.
            const std::optional<QString> key = filterText(query, RealmSettingKeys::theKey);
            if (key && failSettingReads->contains(*key))
                return true;
        }
        return (*failNoteIdentifierReads && readsOf(query, kind).contains(Read::NoteIdentifiers))
            || ReadFailingRealmManager::fails(query, kind);
    }
};

// Each value makes one stage of createDatabase fail, so one data row can cover each stage.
enum class Fault
{
    None,
    Connect,
    // Makes every atomic file write fail, beginning with the key file.
    KeyFileWrite,
    // Refuses only a request whose first transaction puts the blob password setting.
    BlobPassword,
    // Makes the writing of the default settings and journals fail.
    Defaults,
};

class TestNoteManager : public NoteManager
{
public:
    Fault fault = Fault::None;
    std::function<void()> duringAddTag;
    QStringList writtenFiles;
    std::shared_ptr<bool> failNoteIdentifierReads = std::make_shared<bool>(false);
    std::shared_ptr<QStringList> failSettingReads = std::make_shared<QStringList>();
    // Shared with every data-access object this facade makes, so tests can add or clear failing
    // reads while the library is open.
    TestSupport::ReadFailingRealmManager::Reads failingReads
        = std::make_shared<QSet<TestSupport::ReadFailingRealmManager::Read>>();

    // Other requests, including ones that put other settings, pass straight to the real execution.
    bool executeSaveRequest(SaveRequest &request) override
    {
        if (fault == Fault::BlobPassword && request.transactionCount() > 0 && request.transaction(0).setting
            && request.transaction(0).setting->key == Settings::blobPassword())
            return false;
        return NoteManager::executeSaveRequest(request);
    }
    // The && stops before the real defaults are written when this fault is chosen.
    bool createDefaults() override { return fault != Fault::Defaults && NoteManager::createDefaults(); }

protected:
    // Builds the test data-access object with the current fault and shared flags. Each open or
    // create goes through here, so a fresh object gets the same shared state.
    std::unique_ptr<RealmManager> makeRealmManager(
        const SecureBytes &key, const QString &store, const QString &content, const QString &attachment) override
    {
        auto manager = std::make_unique<TestRealmManager>(failingReads, key, store, content, attachment);
        manager->failConnect = fault == Fault::Connect;
        manager->failNoteIdentifierReads = failNoteIdentifierReads;
        manager->failSettingReads = failSettingReads;
        // The forwarder reads duringAddTag when it is called, not when it is made, so a test may
        // set the hook after the library is open.
        manager->duringAddTag = [this] {
            if (duringAddTag)
                duringAddTag();
        };
        return manager;
    }
    // Every file name is recorded before the fault check, so a write that was refused is recorded
    // as well; failedCreationLeavesNothingBehind checks that the key file comes first.
    bool writeFileAtomically(const QString &path, const QByteArray &bytes) override
    {
        writtenFiles << QFileInfo(path).fileName();
        return fault != Fault::KeyFileWrite && NoteManager::writeFileAtomically(path, bytes);
    }
};

}

class tst_NoteManager : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::TemporaryDataHome> m_dataHome;

    // Lies under the temporary data home that init makes anew for each test, so every path below
    // is fresh for each slot.
    QString containerPath() const { return m_dataHome->filePath(QStringLiteral("P7XK2RM5QT.com.vestrel.shared")); }
    QString bundlePath() const
    {
        return containerPath() + QStringLiteral("/Library/Application Support/Larkway/Library_1.lkdb");
    }
    // The path of an item inside the library bundle.
    QString inBundle(const QString &name) const { return bundlePath() + QLatin1Char('/') + name; }

    // Leftovers of a creation next to the bundle.
    QStringList stagingDirectories() const
    {
        // Hidden entries are included, so a dot-named staging leftover would also be found.
        return QDir(QFileInfo(bundlePath()).absolutePath())
            .entryList({ QStringLiteral("Library_1.lkdb.*") }, QDir::AllEntries | QDir::Hidden);
    }

    // Gives nothing for a wrong password and, since readFile returns empty bytes for it, for a
    // missing file too.
    static std::optional<SecureBytes> keyInFile(const QString &path, const QString &password)
    {
        const EncryptedContainer::OpenResult opened = EncryptedContainer::open(readFile(path), password);
        return opened.plaintext ? std::optional(SecureBytes(*opened.plaintext)) : std::nullopt;
    }

    void createLibrary(const QString &password = Password)
    {
        // The creating facade is destroyed at the end of this scope, which leaves the library
        // closed on disk while the keychain keeps the password.
        NoteManager creator;
        QVERIFY(creator.createDatabase(password));
    }

    // A facade holding a new library open.
    std::unique_ptr<TestNoteManager> openLibrary()
    {
        // createDatabase leaves the facade connected, so the caller gets an open library.
        auto manager = std::make_unique<TestNoteManager>();
        // A failed creation gives null, and callers check it with QVERIFY(manager).
        if (!manager->createDatabase(Password))
            return nullptr;
        return manager;
    }

    // The journal identifiers of the top level, for comparing trees.
    static QStringList identifiers(const QList<Folder> &folders)
    {
        QStringList list;
        for (const Folder &folder : folders)
            list << folder.identifier;
        return list;
    }

    // A new entry in the journal with a body, one attachment and one tag.
    static Note newEntry(const QString &folder, const QString &tagIdentifier)
    {
        // The identifier is made first because the tag assignment below has to name its entry.
        const QString identifier = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::note());
        Paperclips paperclips;
        // A fresh attachment with its data and thumbnail bytes, marked New so that saving writes
        // both side files.
        paperclips.add({ IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment()), "photo.jpg",
            "public.jpeg", QByteArray("image bytes"), QByteArray("thumbnail bytes"), PaperclipStatus::New });
        TagAssignmentLog log;
        // Marked NewlyAssigned so that saving the entry stores the assignment to the given tag.
        log.add({ IdentifierPrefixes::newIdentifier(IdentifierPrefixes::tagAssignment()), tagIdentifier, identifier,
            TagAssignmentStatus::NewlyAssigned });
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The same instant is used for created, edited and assigned, and the location is zero;
        // only the text, attachment and tag matter to the tests.
        return Note::initWithIdentifier(identifier, folder, "summary", "searchable", now, now, now, "Europe/Berlin",
            false, QString(), 0, 0, QByteArray("RTFD body"), paperclips, log);
    }

private Q_SLOTS:
    // Runs before every test slot: a fresh data home, and no keychain item under the generic
    // attribute, confirmed through secret-tool.
    void init()
    {
        m_dataHome = std::make_unique<TestSupport::TemporaryDataHome>();
        QVERIFY(m_dataHome->isValid());
        secretTool({ QStringLiteral("clear"), QStringLiteral("generic"), Generic });
        QVERIFY(!secretToolLookup());
    }

    void locationAndDirectories()
    {
        // The shared facade is one object: two calls give the same address.
        QCOMPARE(&NoteManager::shared(), &NoteManager::shared());
        NoteManager manager;
        // A new facade has no library open and has made none.
        QVERIFY(!manager.isConnected());
        QVERIFY(!manager.newlyCreated());
        // Every path is derived from the data home and the fixed bundle name, without touching the
        // disk.
        QCOMPARE(manager.databaseBundlePath(), bundlePath());
        QCOMPARE(manager.encryptionKeyFilePath(), inBundle(QStringLiteral("Database.mutex")));
        QCOMPARE(manager.temporaryEncryptionKeyFilePath(), inBundle(QStringLiteral("Database.mutext")));
        QCOMPARE(manager.realmStorePath(), inBundle(QStringLiteral("Database.realm")));
        // The bundle and key file are absent until something makes them.
        QVERIFY(!manager.databaseBundleExists());
        QVERIFY(!manager.encryptionKeyFileExists());

        // Making the attachment directory makes the bundle and its parents.
        QVERIFY(!manager.attachmentDirectoryExists());
        // Making the attachment directory makes the whole chain of directories down to it.
        QVERIFY(manager.ensureAttachmentDirectory());
        QVERIFY(manager.databaseBundleExists());
        QVERIFY(manager.attachmentDirectoryExists());
        // Asking again when the directory is already there still succeeds.
        QVERIFY(manager.ensureAttachmentDirectory());

        // A regular file in the place of a directory is no directory, and is not replaced.
        QFile content(inBundle(QStringLiteral("Content")));
        // An empty regular file put where the content directory belongs.
        QVERIFY(content.open(QIODevice::WriteOnly));
        content.close();
        QVERIFY(!manager.contentDirectoryExists());
        // Ensuring the directory fails rather than removing the file in its way.
        QVERIFY(!manager.ensureContentDirectory());
        QVERIFY(QFileInfo(content.fileName()).isFile());

        // An empty key file counts as existing: only the path is checked, not what the file holds.
        QFile keyFile(inBundle(QStringLiteral("Database.mutex")));
        QVERIFY(keyFile.open(QIODevice::WriteOnly));
        keyFile.close();
        QVERIFY(manager.encryptionKeyFileExists());
    }

    void withoutAContainerEverythingAnswersFalse()
    {
        // The container cannot be made below a regular file.
        const QString blocker = m_dataHome->filePath(QStringLiteral("blocker"));
        // A regular file named blocker: any path below it cannot be made into directories.
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Points the data home below the blocker, so the container directory cannot be created.
        qputenv("XDG_DATA_HOME", QFile::encodeName(blocker + QStringLiteral("/data")));

        NoteManager manager;
        // Without a container the bundle path has no value at all, rather than an empty string.
        QVERIFY(!manager.databaseBundlePath());
        QVERIFY(!manager.databaseBundleExists());
        QVERIFY(!manager.ensureContentDirectory());
        QVERIFY(!manager.ensureAttachmentDirectory());
        QVERIFY(!manager.encryptionKeyFileExists());
        // Creating, opening, verifying and changing the password all fail before any keychain
        // access.
        QVERIFY(!manager.createDatabase(Password));
        QVERIFY(!manager.openDatabase(Password));
        QVERIFY(!manager.verifyPassword(Password));
        QVERIFY(!manager.changePassword(Password, QStringLiteral("new password")));
        // None of the failed calls wrote the keychain item.
        QVERIFY(!secretToolLookup());

        // The answer is kept for the run: the container is not asked for again.
        m_dataHome->use();
        // This facade keeps its first, failed answer even though the data home works again.
        QVERIFY(!manager.ensureContentDirectory());
        QVERIFY(!manager.databaseBundlePath());
        // A new facade asks afresh and finds the container, so the answer is kept per facade.
        QVERIFY(NoteManager().databaseBundlePath());
    }

    void fileExistsAtURL_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("exists");
        // An existing directory counts as an existing item.
        QTest::newRow("directory") << QUrl::fromLocalFile(QDir::tempPath()) << true;
        QTest::newRow("missing") << QUrl::fromLocalFile(QDir::tempPath() + QStringLiteral("/no/such/item")) << false;
        // A URL with a scheme other than file is answered false, not looked up.
        QTest::newRow("not a file URL") << QUrl(QStringLiteral("https://example.com/tmp")) << false;
        // An empty URL is answered false as well.
        QTest::newRow("empty") << QUrl() << false;
    }

    void fileExistsAtURL()
    {
        QFETCH(QUrl, url);
        QFETCH(bool, exists);
        // The helper is checked directly; no facade or library is needed.
        QCOMPARE(FileManagerExtensions::fileExistsAtURL(url), exists);
    }

    void keychainItem()
    {
        NoteManager manager;
        // init cleared the item, so there is no password to read.
        QVERIFY(!manager.keychainPassword());

        // A password with characters outside ASCII is stored as UTF-8 and read back the same.
        const QString password = QStringLiteral("Grüße, 日記 🔐");
        // A password containing non-ASCII letters, CJK characters and an emoji must come back
        // unchanged through the facade and through secret-tool.
        QVERIFY(manager.addKeychainPassword(password));
        QCOMPARE(manager.keychainPassword(), password);
        QCOMPARE(secretToolLookup(), password);
        // Adding a second time fails while the item exists; updating is the way to replace the
        // password.
        QVERIFY(!manager.addKeychainPassword(QStringLiteral("second item")));
        QVERIFY(manager.updateKeychainPassword(QStringLiteral("changed")));
        // readKeychainPassword gives the same value as keychainPassword after the update.
        QCOMPARE(manager.readKeychainPassword(), QStringLiteral("changed"));

        // Found by the generic attribute alone: the label of another item does not match it.
        secretTool({ QStringLiteral("clear"), QStringLiteral("generic"), Generic });
        // An item with the same label but another generic attribute: it is not ours, so nothing is
        // found.
        secretTool({ QStringLiteral("store"), QStringLiteral("--label=Larkway Encryption"), QStringLiteral("generic"),
                       QStringLiteral("com.vestrel.Other") },
            "other");
        QVERIFY(!manager.keychainPassword());
        // An item with our generic attribute but another label is found, since only the attribute
        // is matched.
        secretTool(
            { QStringLiteral("store"), QStringLiteral("--label=Stored elsewhere"), QStringLiteral("generic"), Generic },
            "from secret-tool");
        QCOMPARE(manager.keychainPassword(), QStringLiteral("from secret-tool"));
    }

    void createDatabaseMakesAnOpenLibrary()
    {
        NoteManager manager;
        Recorder recorder(manager);
        // Creation leaves the library open and marks it as newly created.
        QVERIFY(manager.createDatabase(Password));
        QVERIFY(manager.isConnected());
        QVERIFY(manager.newlyCreated());

        // Both side-file directories are made as directories, next to the store file.
        for (const QString &name : { QStringLiteral("Content"), QStringLiteral("Attachment") })
            QVERIFY2(QFileInfo(inBundle(name)).isDir(), qPrintable(name));
        QVERIFY(QFileInfo(inBundle(QStringLiteral("Database.realm"))).isFile());
        // A successful creation leaves no staging directory beside the bundle.
        QVERIFY(stagingDirectories().isEmpty());

        // The key file is one 146-byte container of the 64-byte key under the password.
        const QByteArray keyFile = readFile(inBundle(QStringLiteral("Database.mutex")));
        // The size of the whole container on disk; the key inside it is 64 bytes.
        QCOMPARE(keyFile.size(), 146);
        const std::optional<SecureBytes> key = keyInFile(inBundle(QStringLiteral("Database.mutex")), Password);
        QVERIFY(key);
        QCOMPARE(key->size(), 64);
        // Creation stores the password in the keychain item.
        QCOMPARE(secretToolLookup(), Password);

        // The content password is stored as a setting and handed to the data-access object.
        const std::optional<QString> blobPassword = manager.journals().setting(Settings::blobPassword());
        QVERIFY(blobPassword);
        // 44 characters ending in '=' is the shape of 32 bytes in standard base64: 11 groups of 4
        // characters, with the last group padded.
        QCOMPARE(blobPassword->size(), 44);
        QVERIFY(blobPassword->endsWith(QLatin1Char('=')));
        QCOMPARE(manager.realmManager()->blobPassword(), *blobPassword);
        QCOMPARE(manager.journals().setting(Settings::databaseVersion()), QStringLiteral("1"));
        QCOMPARE(manager.journals().setting(Settings::privacyEnabled()), QStringLiteral("yes"));
        // The creation date is stored as text in UTC, for example "2024-01-31 09:05:00 +0000" in
        // the shape the pattern checks.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\+0000$"))
                    .match(manager.journals().setting(Settings::createdDate()).value_or(QString()))
                    .hasMatch());

        // An empty sort gives the special journals in the order All, Unfiled, Trash.
        const QList<Folder> roots = *manager.journals().childFolders(std::nullopt, {});
        QCOMPARE(identifiers(roots), (QStringList { All, Unfiled, Trash }));
        QCOMPARE(roots.at(0).name, QStringLiteral("All Journals"));
        QCOMPARE(roots.at(1).name, QStringLiteral("Unfiled"));
        QCOMPARE(roots.at(2).name, QStringLiteral("Trash"));
        QCOMPARE(roots.at(2).type, FolderType::Trash);
        // A new library holds exactly the three special journals.
        QCOMPARE(manager.journals().allFolders()->size(), 3);

        // Four setting puts and then three journal additions, one notification each.
        QCOMPARE(recorder.names(),
            (QStringList {
                "SettingPut", "SettingPut", "SettingPut", "SettingPut", "FolderAdded", "FolderAdded", "FolderAdded" }));
        // Each detail is the value under the userInfo key that comes first in key order, that is,
        // the setting key or the journal identifier.
        QStringList detail;
        for (const Posted &p : recorder.posted)
            detail << p.userInfo.value(p.userInfo.firstKey()).toString();
        // The settings are announced in alphabetical order of their keys.
        QCOMPARE(detail,
            (QStringList { "blobPassword", "createdDate", "databaseVersion", "privacyEnabled", All, Unfiled, Trash }));

        // The defaults are written once only.
        recorder.posted.clear();
        // Writing the defaults again on a library that has them posts nothing, so nothing was
        // written.
        QVERIFY(manager.createDefaults());
        QVERIFY(recorder.posted.isEmpty());

        // A second creation over it is refused and changes nothing.
        NoteManager other;
        // A second creation over an existing library fails, and neither the key file nor the
        // keychain changes.
        QVERIFY(!other.createDatabase(QStringLiteral("another password")));
        QCOMPARE(readFile(inBundle(QStringLiteral("Database.mutex"))), keyFile);
        QCOMPARE(secretToolLookup(), Password);
    }

    void createdLibrariesDoNotShareSecrets()
    {
        QByteArray firstKey;
        QString firstBlob;
        // Two rounds in the same place. Round 1 compares its key and content password with those
        // of round 0.
        for (int round = 0; round < 2; ++round) {
            NoteManager manager;
            QVERIFY(manager.createDatabase(Password));
            const QByteArray key
                = keyInFile(inBundle(QStringLiteral("Database.mutex")), Password).value_or(SecureBytes()).toByteArray();
            const QString blob = manager.journals().setting(Settings::blobPassword()).value_or(QString());
            QCOMPARE(key.size(), 64);
            if (round == 1) {
                QVERIFY(key != firstKey);
                QVERIFY(blob != firstBlob);
            }
            firstKey = key;
            firstBlob = blob;
            // Removing the bundle lets the next round create again; the keychain item is left in
            // place.
            QVERIFY(QDir(bundlePath()).removeRecursively());
        }
    }

    void failedCreationLeavesNothingBehind_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<bool>("keychainWritten");
        // In every row the keychain ends without an item, even when the failure comes after the
        // key file was written.
        QTest::newRow("connect fails") << Fault::Connect << false;
        QTest::newRow("key file write fails") << Fault::KeyFileWrite << false;
        QTest::newRow("blob password not stored") << Fault::BlobPassword << false;
        QTest::newRow("defaults not stored") << Fault::Defaults << false;
    }

    void failedCreationLeavesNothingBehind()
    {
        QFETCH(Fault, fault);
        QFETCH(bool, keychainWritten);
        TestNoteManager manager;
        manager.fault = fault;
        // The failed connect prints a line; capturing it keeps the test output clean.
        StandardOutputCapture capture; // a failed connect prints its line
        QVERIFY(!manager.createDatabase(Password));
        capture.finish();
        QVERIFY(!manager.isConnected());
        QVERIFY(!manager.newlyCreated());
        // A failed creation removes the bundle it made, key file included.
        QVERIFY(!manager.databaseBundleExists());
        QVERIFY(!manager.encryptionKeyFileExists());
        QVERIFY(stagingDirectories().isEmpty());
        QCOMPARE(secretToolLookup().has_value(), keychainWritten);
        // Closed again, the facade reads no content password.
        QVERIFY(!manager.journals().setting(Settings::blobPassword()));
        // The key file is the first thing written.
        QCOMPARE(manager.writtenFiles.value(0), QStringLiteral("Database.mutex"));

        // So the next launch is offered the set-up again, and it works.
        manager.fault = Fault::None;
        // With the fault removed, the same facade creates the library, so the failure left nothing
        // that blocks a retry.
        QVERIFY(manager.createDatabase(Password));
        QVERIFY(manager.isConnected());
    }

    void creationNeverReplacesWhatIsThere_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("directory");
        QTest::addColumn<bool>("created");
        // An empty item means the bundle path itself is made into a regular file.
        QTest::newRow("bundle is a file") << QString() << false << false;
        QTest::newRow("database without key file") << QStringLiteral("Database.realm") << false << false;
        QTest::newRow("key file without database") << QStringLiteral("Database.mutex") << false << false;
        // An exchange store alone also counts as an existing library and blocks creation.
        QTest::newRow("an exchange store") << QStringLiteral("Share.realm") << false << false;
        // Only an empty side-file directory is taken over: creation succeeds around it.
        QTest::newRow("empty side-file directory") << QStringLiteral("Content") << true << true;
    }

    void creationNeverReplacesWhatIsThere()
    {
        QFETCH(QString, item);
        QFETCH(bool, directory);
        QFETCH(bool, created);
        // Makes the parent directories first, so the item itself can be created.
        const QString path = item.isEmpty() ? bundlePath() : inBundle(item);
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        if (directory) {
            QVERIFY(QDir().mkpath(path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Known bytes, so the test can show they were not replaced.
            file.write("earlier data");
        }

        NoteManager manager;
        // Creation succeeds only in the empty-directory row, and the facade is connected exactly
        // when it did.
        QCOMPARE(manager.createDatabase(Password), created);
        QCOMPARE(manager.isConnected(), created);
        QVERIFY(stagingDirectories().isEmpty());
        // A file that was in the way still holds its earlier data.
        if (!directory)
            QCOMPARE(readFile(path), QByteArray("earlier data"));
        // When creation was refused, the keychain was not written.
        if (!created)
            QVERIFY(!secretToolLookup());
    }

    void openDatabase()
    {
        createLibrary();
        // Clears the item that creation stored, so this test can see whether an open writes it
        // again.
        secretTool({ QStringLiteral("clear"), QStringLiteral("generic"), Generic });

        // A wrong password changes nothing and writes nothing to the keychain.
        NoteManager manager;
        // A wrong password opens nothing and adds no keychain item.
        QVERIFY(!manager.openDatabase(QStringLiteral("wrong")));
        QVERIFY(!manager.isConnected());
        QVERIFY(!secretToolLookup());

        // The correct password opens the library and stores the password in the keychain.
        QVERIFY(manager.openDatabase(Password));
        QVERIFY(manager.isConnected());
        QVERIFY(!manager.newlyCreated());
        // The open reads the content password from the settings and gives it to the data-access
        // object.
        QCOMPARE(manager.realmManager()->blobPassword(), manager.journals().setting(Settings::blobPassword()).value());
        QCOMPARE(secretToolLookup(), Password);
        QCOMPARE(manager.journals().allFolders()->size(), 3);

        // A wrong password later keeps the library that is open.
        RealmManager *open = manager.realmManager();
        // A failed open leaves the library already open, including its data-access object.
        QVERIFY(!manager.openDatabase(QStringLiteral("wrong")));
        QCOMPARE(manager.realmManager(), open);

        // A keychain holding another password is brought up to date.
        secretTool({ QStringLiteral("store"), QStringLiteral("--label=Larkway Encryption"), QStringLiteral("generic"),
                       Generic },
            "stale");
        // A stale password in the keychain is replaced by the one that opened the library.
        QVERIFY(manager.openDatabase(Password));
        // Opening while open makes a new data-access object.
        QVERIFY(manager.realmManager() != open);
        QCOMPARE(secretToolLookup(), Password);
    }

    void openDatabaseAppliesTheKeychainRule_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<int>("adds");
        QTest::addColumn<int>("updates");
        QTest::newRow("missing: added") << std::optional<QString>() << 1 << 0;
        QTest::newRow("different: updated") << std::optional<QString>(QStringLiteral("old")) << 0 << 1;
        QTest::newRow("equal: nothing written") << std::optional<QString>(Password) << 0 << 0;
    }

    void openDatabaseAppliesTheKeychainRule()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(int, adds);
        QFETCH(int, updates);
        createLibrary();
        // An in-memory keychain that counts add and update calls, so the test can tell which write
        // the open made.
        MemoryKeychain keychain;
        if (stored)
            keychain.items.insert(Generic, { QStringLiteral("Larkway Encryption"), *stored });
        // While scoped is alive, the manager's keychain calls go to the in-memory keychain, as the
        // call counts below show.
        ScopedKeychain scoped(keychain);
        NoteManager manager;
        QVERIFY(manager.openDatabase(Password));
        // Missing: one add. Different: one update. Equal: no write.
        QCOMPARE(keychain.addCalls, adds);
        QCOMPARE(keychain.updateCalls, updates);
        // Whatever was stored before, the item ends holding the password that opened the library.
        QCOMPARE(keychain.items.value(Generic).password, Password);
    }

    void openDatabaseEdgeCases()
    {
        NoteManager manager;
        // Nothing there: no bundle is left behind by the attempt.
        QVERIFY(!manager.openDatabase(Password));
        QVERIFY(!manager.databaseBundleExists());

        // A library without a blob password still opens, with an empty one.
        const SecureBytes key = EncryptedContainer::randomBytes(64);
        QVERIFY(QDir().mkpath(bundlePath()));
        QFile keyFile(inBundle(QStringLiteral("Database.mutex")));
        QVERIFY(keyFile.open(QIODevice::WriteOnly));
        keyFile.write(EncryptedContainer::seal(key.view(), Password).value());
        keyFile.close();
        // Connecting once creates the store file under the key.
        QVERIFY(RealmManager(key, inBundle(QStringLiteral("Database.realm")), QString(), QString()).connect());
        QVERIFY(manager.openDatabase(Password));
        // A missing content-password setting opens with an empty one.
        QVERIFY(manager.realmManager()->blobPassword().isEmpty());

        // A regular file where the content directory belongs makes the open fail.
        QVERIFY(QDir(inBundle(QStringLiteral("Content"))).removeRecursively());
        // A regular file in place of the content directory makes later opens fail.
        QFile content(inBundle(QStringLiteral("Content")));
        QVERIFY(content.open(QIODevice::WriteOnly));
        content.close();
        NoteManager second;
        QVERIFY(!second.openDatabase(Password));
        QVERIFY(!second.isConnected());
    }

    void changePassword()
    {
        createLibrary();
        const QString keyFile = inBundle(QStringLiteral("Database.mutex"));
        // The raw key, kept so the test can show that a password change seals the same key again.
        const QByteArray key = keyInFile(keyFile, Password).value().toByteArray();
        NoteManager manager;
        // Verifying works before an open, from the key file alone.
        QVERIFY(manager.verifyPassword(Password));
        QVERIFY(manager.openDatabase(Password));
        QVERIFY(manager.verifyPassword(Password));
        QVERIFY(!manager.verifyPassword(QStringLiteral("wrong")));

        // A wrong old password changes no file and not the keychain.
        const QByteArray before = readFile(keyFile);
        // A wrong old password fails the change; the key file stays byte for byte the same.
        QVERIFY(!manager.changePassword(QStringLiteral("wrong"), QStringLiteral("new password")));
        QCOMPARE(readFile(keyFile), before);
        QCOMPARE(secretToolLookup(), Password);

        const QString newPassword = QStringLiteral("new pässword");
        // The change re-seals the same 64-byte key under the new password.
        QVERIFY(manager.changePassword(Password, newPassword));
        QVERIFY(manager.verifyPassword(newPassword));
        QVERIFY(!manager.verifyPassword(Password));
        QCOMPARE(keyInFile(keyFile, newPassword).value().toByteArray(), key);
        // Neither the temporary nor the backup key file outlives a finished change.
        QVERIFY(!QFileInfo::exists(inBundle(QStringLiteral("Database.mutext"))));
        QVERIFY(!QFileInfo::exists(inBundle(QStringLiteral("Database.mutexb"))));
        // The keychain follows the change.
        QCOMPARE(secretToolLookup(), newPassword);
        // The open library keeps working after the change.
        QCOMPARE(manager.journals().allFolders()->size(), 3);

        // The library opens with the new password only, in a later run too.
        NoteManager later;
        // A later facade opens only with the new password.
        QVERIFY(!later.openDatabase(Password));
        QVERIFY(later.openDatabase(newPassword));
        // The content password is unchanged, since only the key file was re-sealed.
        QCOMPARE(
            later.journals().setting(Settings::blobPassword()), manager.journals().setting(Settings::blobPassword()));
    }

    void failedPasswordChangeKeepsTheOldPassword()
    {
        createLibrary();
        NoteManager manager;
        QVERIFY(manager.openDatabase(Password));
        // The temporary key file cannot be written where a directory is in the way.
        QVERIFY(QDir().mkpath(inBundle(QStringLiteral("Database.mutext/in the way"))));
        // The change fails because the temporary key file cannot be written.
        QVERIFY(!manager.changePassword(Password, QStringLiteral("new password")));
        // The old password still opens the key file, and the keychain still holds it.
        QVERIFY(manager.verifyPassword(Password));
        QCOMPARE(secretToolLookup(), Password);
        // An empty new password is refused as well, with the directory still in the way, and the
        // old password stays in force.
        QVERIFY(!manager.changePassword(Password, QString()));
        QVERIFY(manager.verifyPassword(Password));
    }

    // A change stopped between writing the new key file and its rename leaves it under its temporary
    // name: the next open removes it (a check that only reads leaves it).
    void anUnfinishedPasswordChangeIsRemovedAtOpen()
    {
        createLibrary();
        // Puts the library's own key under the temporary name, sealed under a password that never
        // took effect.
        const QString temporary = inBundle(QStringLiteral("Database.mutext"));
        const SecureBytes key = keyInFile(inBundle(QStringLiteral("Database.mutex")), Password).value();
        QFile file(temporary);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(EncryptedContainer::seal(key.view(), QStringLiteral("never in force")).value());
        file.close();
        {
            NoteManager checker;
            // With mending at open turned off, the open only reads and leaves the temporary file.
            checker.setMendsAtOpen(false);
            QVERIFY(checker.openDatabase(Password));
            QVERIFY(QFileInfo::exists(temporary));
        }
        NoteManager manager;
        QVERIFY(manager.openDatabase(Password));
        // A normal open removes the temporary file and keeps the current password.
        QVERIFY(!QFileInfo::exists(temporary));
        QVERIFY(manager.verifyPassword(Password));
    }

    // Empty Trash stopped after removing the attachment files but before their thumbnails (the
    // removals' records stay, as after a kill): the next open removes the thumbnails too.
    void emptyTrashCutShortIsFinishedAtOpen()
    {
        {
            const std::unique_ptr<TestNoteManager> manager = openLibrary();
            QVERIFY(manager);
            SaveRequest add;
            // Two entries go straight into the Trash, each with an attachment file and a thumbnail
            // file.
            add.addNote(newEntry(Trash, QStringLiteral("Tag-none")));
            add.addNote(newEntry(Trash, QStringLiteral("Tag-none")));
            QVERIFY(manager->executeSaveRequest(add));
            // The remover refuses any thumbnail and deletes other files, so emptying stops after
            // the attachment files.
            manager->realmManager()->setSideFileRemover([](const QString &path) {
                return !path.endsWith(QLatin1String(".thumb")) && QFile::remove(path);
            });
            SaveRequest empty;
            empty.emptyTrash();
            QVERIFY(manager->executeSaveRequest(empty));
            // Side files are removed after the commit; waiting makes the leftover state certain
            // before the facade closes.
            manager->realmManager()->waitForSideFileRemovals();
        }
        const QDir attachments(inBundle(QStringLiteral("Attachment")));
        // Only the two thumbnails remain.
        QCOMPARE(attachments.entryList(QDir::Files).size(), 2);
        QVERIFY(attachments.entryList(QDir::Files).first().endsWith(QLatin1String(".thumb")));
        // Finishing removals that committed is what even a check that only reads does.
        NoteManager checker;
        // Mending is off, yet the open finishes the committed removals.
        checker.setMendsAtOpen(false);
        QVERIFY(checker.openDatabase(Password));
        QCOMPARE(attachments.entryList(QDir::Files), QStringList());
        // After that the library check finds nothing wrong.
        QVERIFY(LibraryCheck::run(checker).whole());
    }

    // Records the check cannot read are told as unchecked: neither as missing, nor their files as
    // named by no record.
    void aCheckThatCannotReadRecordsSaysSo_data()
    {
        using Read = TestSupport::ReadFailingRealmManager::Read;
        QTest::addColumn<int>("read");
        QTest::newRow("text records") << int(Read::Content);
        QTest::newRow("attachment records") << int(Read::Attachments);
        QTest::newRow("special journals") << int(Read::Folder);
    }

    void aCheckThatCannotReadRecordsSaysSo()
    {
        QFETCH(int, read);
        const std::unique_ptr<TestNoteManager> manager = openLibrary();
        QVERIFY(manager);
        SaveRequest add;
        add.addNote(newEntry(Unfiled, QStringLiteral("Tag-none")));
        QVERIFY(manager->executeSaveRequest(add));
        // Before any read fails, the check finds the library whole.
        QVERIFY(LibraryCheck::run(*manager).whole());

        // From now on, reads of this kind fail for the check.
        manager->failingReads->insert(TestSupport::ReadFailingRealmManager::Read(read));
        const LibraryCheck::Result result = LibraryCheck::run(*manager);
        QVERIFY(!result.whole());
        // Every finding is Unchecked; none reports a record as missing or a file as unnamed.
        for (const LibraryCheck::Finding &finding : result.findings)
            QVERIFY2(finding.kind == LibraryCheck::Finding::Kind::Unchecked, qPrintable(finding.what));
    }

    // Thumbnails that neither an attachment file nor a record names (left by a removal that an earlier
    // version cut short) are removed at open; a thumbnail whose attachment is recorded stays.
    void strayThumbnailsAreRemovedAtOpen()
    {
        QString recorded;
        {
            const std::unique_ptr<TestNoteManager> manager = openLibrary();
            QVERIFY(manager);
            const Note entry = newEntry(Unfiled, QStringLiteral("Tag-none"));
            SaveRequest add;
            add.addNote(entry);
            QVERIFY(manager->executeSaveRequest(add));
            // The attachment's identifier, which is also its file name in the attachment
            // directory.
            recorded = manager->entries().attachments(entry.identifier)->value(0);
        }
        const QDir attachments(inBundle(QStringLiteral("Attachment")));
        // A thumbnail named like an attachment identifier but with no record or attachment file.
        const QString stray = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment()) + ".thumb";
        // A file with a name of another shape, which is not to be removed.
        const QString foreign = QStringLiteral("notes.thumb");
        for (const QString &name : { stray, foreign }) {
            QFile file(attachments.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("thumbnail bytes");
        }
        {
            // With mending off, the stray thumbnail survives the open.
            NoteManager checker;
            checker.setMendsAtOpen(false);
            QVERIFY(checker.openDatabase(Password));
            QVERIFY(QFileInfo::exists(attachments.filePath(stray)));
        }
        NoteManager manager;
        QVERIFY(manager.openDatabase(Password));
        // Nothing goes before the library has been read whole.
        QVERIFY(!manager.isFoundWhole());
        QVERIFY(QFileInfo::exists(attachments.filePath(stray)));
        // Waiting until the library has been found whole lets the removal of the stray thumbnail
        // run.
        QVERIFY(manager.waitUntilFoundWhole());
        QVERIFY(!QFileInfo::exists(attachments.filePath(stray)));
        // The thumbnail of a recorded attachment stays.
        QVERIFY(QFileInfo::exists(attachments.filePath(recorded + ".thumb")));
        // A file of another kind of name is no thumbnail of ours: the check names it, nothing removes it.
        QVERIFY(QFileInfo::exists(attachments.filePath(foreign)));
        // The test removes the foreign file itself, so the check can come out whole.
        QVERIFY(QFile::remove(attachments.filePath(foreign)));
        QVERIFY(LibraryCheck::run(manager).whole());

        // With its attachment file gone but its record there, the thumbnail stays for the check to report.
        QVERIFY(QFile::remove(attachments.filePath(recorded)));
        NoteManager again;
        QVERIFY(again.openDatabase(Password));
        QVERIFY(again.waitUntilFoundWhole());
        // A thumbnail whose record exists but whose attachment file is gone is not removed.
        QVERIFY(QFileInfo::exists(attachments.filePath(recorded + ".thumb")));
    }

    void readsWhileClosedAnswerEmpty()
    {
        NoteManager manager;
        // Closed, list reads give a present but empty answer, and single reads give none.
        QVERIFY(manager.journals().allFolders()->isEmpty());
        QVERIFY(manager.journals().childFolders(std::nullopt, {})->isEmpty());
        // Counts answer 0 while closed.
        QCOMPARE(manager.journals().childFolderCount(std::nullopt), 0);
        QVERIFY(!manager.journals().trashFolderIdentifier());
        QVERIFY(!manager.journals().unfiledFolderIdentifier());
        QVERIFY(!manager.journals().allFolderIdentifier());
        QCOMPARE(manager.journals().descendantFolderIdentifiers(All), QStringList());
        QCOMPARE(manager.journals().noteCount(Unfiled), 0);
        QVERIFY(!manager.journals().folder(All));
        QVERIFY(!manager.journals().isTrashFolder(Trash));
        // Yes-or-no questions answer No while closed, not Unreadable.
        QCOMPARE(manager.journals().isSmartFolder(All), NoteManager::Answer::No);
        QCOMPARE(manager.journals().isAllFolder(All), NoteManager::Answer::No);
        QCOMPARE(manager.journals().trashNoteCount(), 0);
        QCOMPARE(manager.journals().noteIdentifiers(Unfiled), QStringList());
        QVERIFY(manager.journals().assignedDates(All)->isEmpty());
        QVERIFY(manager.entries().allNotes()->isEmpty());
        const std::optional<QList<Note>> tagged = manager.entries().notesWithTags({ QStringLiteral("Tag-1") });
        // Reading by tags gives a present, empty list.
        QVERIFY(tagged && tagged->isEmpty());
        QVERIFY(!manager.journals().setting(Settings::privacyEnabled()));
        QVERIFY(!manager.entries().note(QStringLiteral("Note-1")));
        QVERIFY(manager.entries().allTags()->isEmpty());
        QVERIFY(!manager.entries().tag(QStringLiteral("Tag-1")));
        QVERIFY(manager.entries().tagAssignments(QStringLiteral("Note-1"))->isEmpty());

        SaveRequest request;
        request.addTag(Tag::initWithNewIdentifier(QStringLiteral("tag")));
        Recorder recorder(manager);
        // A request on a closed library fails and posts nothing.
        QVERIFY(!manager.executeSaveRequest(request));
        QVERIFY(recorder.posted.isEmpty());
    }

    // A data sealer holds what it needs: run on another thread after its library is gone, it seals
    // what the library opens again. A closed library hands out none.
    void dataSealerOutlivesItsLibrary()
    {
        createLibrary();
        // A facade with no library open hands out no sealer.
        QVERIFY(!NoteManager().sealedFiles().dataSealer());
        auto manager = std::make_unique<NoteManager>();
        QVERIFY(manager->openDatabase(Password));
        const SealedFiles::DataSealer seal = manager->sealedFiles().dataSealer();
        QVERIFY(seal);
        // Destroys the facade that made the sealer before the sealer is used.
        manager.reset();

        const QByteArray bytes = QByteArrayLiteral("window state");
        std::optional<QByteArray> sealed;
        // The sealer runs on another thread, and the result is written through the captured
        // reference.
        std::unique_ptr<QThread> worker(QThread::create([&] { sealed = seal(bytes); }));
        worker->start();
        // Gives the worker up to ten seconds to finish.
        QVERIFY(worker->wait(10000));
        // The sealed bytes do not contain the plain text.
        QVERIFY(sealed && !sealed->contains(bytes));
        NoteManager later;
        QVERIFY(later.openDatabase(Password));
        // A later open of the same library opens what the orphaned sealer sealed.
        QCOMPARE(later.sealedFiles().openSealedData(*sealed), bytes);
    }

    void readsOfAnOpenLibrary()
    {
        const std::unique_ptr<NoteManager> manager = openLibrary();
        QVERIFY(manager);
        QCOMPARE(manager->journals().trashFolderIdentifier(), Trash);
        QCOMPARE(manager->journals().unfiledFolderIdentifier(), Unfiled);
        QCOMPARE(manager->journals().allFolderIdentifier(), All);
        QVERIFY(manager->journals().isTrashFolder(Trash));
        QVERIFY(!manager->journals().isTrashFolder(Unfiled));
        QCOMPARE(manager->journals().isAllFolder(All), NoteManager::Answer::Yes);
        // An unknown journal is answered No, not Unreadable.
        QCOMPARE(manager->journals().isAllFolder(QStringLiteral("Folder-unknown")), NoteManager::Answer::No);

        SaveRequest request;
        const Folder smart = Folder::initWithNewIdentifier(QStringLiteral("Smart"), std::nullopt, FolderType::Smart);
        // The lower-case "b" shows the name sort below: it lands between "All Journals" and
        // "Smart", so the sort ignores case.
        const Folder parent
            = Folder::initWithNewIdentifier(QStringLiteral("b parent"), std::nullopt, FolderType::Regular);
        const Folder child
            = Folder::initWithNewIdentifier(QStringLiteral("child"), parent.identifier, FolderType::Regular);
        request.addFolder(smart);
        request.addFolder(parent);
        request.addFolder(child);
        const Tag red = Tag::initWithNewIdentifier(QStringLiteral("red"));
        const Tag blue = Tag::initWithNewIdentifier(QStringLiteral("Blue"));
        request.addTag(red);
        request.addTag(blue);
        QVERIFY(manager->executeSaveRequest(request));

        QCOMPARE(manager->journals().isSmartFolder(smart.identifier), NoteManager::Answer::Yes);
        QCOMPARE(manager->journals().isSmartFolder(parent.identifier), NoteManager::Answer::No);
        // Five at the top level: the three special journals, the Smart journal and the parent.
        QCOMPARE(manager->journals().childFolderCount(std::nullopt), 5);
        // An unknown parent counts as none: the top level.
        QCOMPARE(manager->journals().childFolderCount(QStringLiteral("Folder-unknown")), 5);
        QCOMPARE(manager->journals().childFolderCount(parent.identifier), 1);
        QCOMPARE(
            identifiers(*manager->journals().childFolders(parent.identifier, {})), QStringList { child.identifier });
        QCOMPARE(identifiers(*manager->journals().childFolders(std::nullopt, { { QStringLiteral("name"), true } })),
            (QStringList { All, parent.identifier, smart.identifier, Trash, Unfiled }));
        QCOMPARE(manager->journals().descendantFolderIdentifiers(parent.identifier), QStringList { child.identifier });
        QCOMPARE(manager->journals().folder(child.identifier)->parentIdentifier, parent.identifier);
        QCOMPARE(manager->entries().allTags()->size(), 2);
        // Tags come sorted by name, so "Blue" comes before "red".
        QCOMPARE(manager->entries().allTags()->first().name, QStringLiteral("Blue"));
        QCOMPARE(manager->entries().tag(red.identifier)->name, QStringLiteral("red"));
        const std::optional<QList<Note>> untagged = manager->entries().notesWithTags({});
        // An empty tag list gives a present, empty result.
        QVERIFY(untagged && untagged->isEmpty());
    }

    // A read that fails answers none (or false), never the empty answer of a library without it.
    void aFailedReadIsNoEmptyAnswer_data()
    {
        using Read = TestSupport::ReadFailingRealmManager::Read;
        QTest::addColumn<int>("read");
        QTest::addColumn<QString>("reader");
        // Each row names a kind of read to fail and the reader that must then give no answer.
        QTest::newRow("journals below a journal not read") << int(Read::Folder) << "childFolders of Home";
        QTest::newRow("whether a journal is smart") << int(Read::Folder) << "isSmartFolder";
        QTest::newRow("whether a journal is All Journals") << int(Read::Folder) << "isAllFolder";
        QTest::newRow("a journal's entries") << int(Read::NoteIdentifiers) << "noteIdentifiers";
        QTest::newRow("count below a journal not read") << int(Read::Folder) << "childFolderCount of Home";
        QTest::newRow("journals below") << int(Read::ChildFolders) << "childFolders";
        QTest::newRow("calendar without its special journals") << int(Read::FolderOfType) << "assignedDates";
        QTest::newRow("every entry") << int(Read::AllNotes) << "allNotes";
        QTest::newRow("entries by identifier") << int(Read::NotesWithIdentifiers) << "notesWithIdentifiers";
        QTest::newRow("an entry's attachments") << int(Read::Attachments) << "attachments";
        QTest::newRow("an entry's attachments at once") << int(Read::Attachments) << "noteAttachments";
        QTest::newRow("an attachment") << int(Read::Attachment) << "readAttachment";
        QTest::newRow("a tag") << int(Read::Tag) << "readTag";
        QTest::newRow("an entry's tags") << int(Read::TagAssignments) << "tagAssignments";
    }

    void aFailedReadIsNoEmptyAnswer()
    {
        QFETCH(int, read);
        QFETCH(QString, reader);
        const std::unique_ptr<TestNoteManager> manager = openLibrary();
        QVERIFY(manager);
        const Folder home = Folder::initWithNewIdentifier(QStringLiteral("Home"), std::nullopt, FolderType::Regular);
        const Tag tag = Tag::initWithNewIdentifier(QStringLiteral("Tea"));
        const Note entry = newEntry(home.identifier, tag.identifier);
        SaveRequest add;
        add.addFolder(home);
        add.addTag(tag);
        add.addNote(entry);
        QVERIFY(manager->executeSaveRequest(add));
        // The identifier of the entry's one stored attachment, for the single-attachment reader.
        const QString attachment = manager->entries().attachments(entry.identifier)->value(0);

        // Whether the reader answered, be it with nothing.
        const auto answers = [&] {
            // Out-parameters for the two readers that report through a bool and a filled-in value.
            std::optional<Attachment> attachmentRead;
            std::optional<Tag> tagRead;
            if (reader == "childFolders of Home")
                return manager->journals().childFolders(home.identifier, {}).has_value();
            if (reader == "isSmartFolder")
                return manager->journals().isSmartFolder(home.identifier) != NoteManager::Answer::Unreadable;
            if (reader == "isAllFolder")
                return manager->journals().isAllFolder(home.identifier) != NoteManager::Answer::Unreadable;
            if (reader == "noteIdentifiers")
                return manager->journals().noteIdentifiers(home.identifier).has_value();
            if (reader == "childFolderCount of Home")
                return manager->journals().childFolderCount(home.identifier).has_value();
            if (reader == "childFolders")
                return manager->journals().childFolders(std::nullopt, {}).has_value();
            if (reader == "assignedDates")
                return manager->journals().assignedDates(All).has_value();
            if (reader == "allNotes")
                return manager->entries().allNotes().has_value();
            if (reader == "notesWithIdentifiers")
                return manager->entries().notesWithIdentifiers({ entry.identifier }).has_value();
            if (reader == "attachments")
                return manager->entries().attachments(entry.identifier).has_value();
            if (reader == "noteAttachments")
                return manager->entries().noteAttachments(entry.identifier).has_value();
            // Counts as an answer only if the call succeeded and it filled in an attachment.
            if (reader == "readAttachment")
                return manager->entries().readAttachment(attachment, attachmentRead) && attachmentRead;
            if (reader == "readTag")
                return manager->entries().readTag(tag.identifier, tagRead) && tagRead;
            // The last row: the entry's tag assignments.
            return manager->entries().tagAssignments(entry.identifier).has_value();
        };
        // With nothing failing, each reader answers.
        QVERIFY(answers());
        manager->failingReads->insert(TestSupport::ReadFailingRealmManager::Read(read));
        // With its read failing, the reader gives no answer instead of an empty one.
        QVERIFY(!answers());
    }

    // A copy without the attachments or tags of its entry would pass for a whole one: a copy whose
    // entry's records cannot be read fails and leaves nothing.
    void aCopyOfAnEntryThatCannotBeReadWholeIsRefused_data()
    {
        using Read = TestSupport::ReadFailingRealmManager::Read;
        QTest::addColumn<int>("read");
        QTest::newRow("text record") << int(Read::Content);
        QTest::newRow("attachments") << int(Read::Attachments);
        QTest::newRow("an attachment") << int(Read::Attachment);
        QTest::newRow("tags") << int(Read::TagAssignments);
        QTest::newRow("the entries") << int(Read::NotesWithIdentifiers);
    }

    void aCopyOfAnEntryThatCannotBeReadWholeIsRefused()
    {
        QFETCH(int, read);
        const std::unique_ptr<TestNoteManager> manager = openLibrary();
        QVERIFY(manager);
        const Folder journal
            = Folder::initWithNewIdentifier(QStringLiteral("Copies"), std::nullopt, FolderType::Regular);
        const Tag tag = Tag::initWithNewIdentifier(QStringLiteral("Tea"));
        const Note entry = newEntry(Unfiled, tag.identifier);
        SaveRequest add;
        add.addFolder(journal);
        add.addTag(tag);
        add.addNote(entry);
        QVERIFY(manager->executeSaveRequest(add));
        // A snapshot of the side files before the copy, including hidden ones.
        const QDir attachments(*manager->attachmentDirectoryPath());
        const QStringList files = attachments.entryList(QDir::Files | QDir::Hidden);

        // The copy is tried while one read needed to copy the whole entry fails.
        manager->failingReads->insert(TestSupport::ReadFailingRealmManager::Read(read));
        SaveRequest copy;
        copy.copyNotes({ entry.identifier }, journal.identifier);
        // The copy fails as a whole.
        QVERIFY(!manager->executeSaveRequest(copy));
        manager->failingReads->clear();
        // No copy was stored and no side file was added.
        QCOMPARE(manager->journals().noteCount(journal.identifier), 0);
        QCOMPARE(attachments.entryList(QDir::Files | QDir::Hidden), files);

        // The same request succeeds once reads work.
        QVERIFY(manager->executeSaveRequest(copy));
        const QStringList copied = manager->journals().noteIdentifiers(journal.identifier).value();
        QCOMPARE(copied.size(), 1);
        QCOMPARE(manager->entries().attachments(copied.first())->size(), 1);
        // The copy carries the entry's attachment and its tag.
        QCOMPARE(manager->entries().tagAssignments(copied.first())->size(), 1);
    }

    // An edit that takes off an attachment or a tag whose record cannot be read is refused whole:
    // the record would outlive its files, or the tag stay on.
    void anEditWhoseRemovalCannotBeReadIsRefused_data()
    {
        using Read = TestSupport::ReadFailingRealmManager::Read;
        QTest::addColumn<int>("read");
        QTest::newRow("attachment removed") << int(Read::Attachment);
        QTest::newRow("tag taken off") << int(Read::TagAssignment);
    }

    void anEditWhoseRemovalCannotBeReadIsRefused()
    {
        QFETCH(int, read);
        const std::unique_ptr<TestNoteManager> manager = openLibrary();
        QVERIFY(manager);
        const Tag tag = Tag::initWithNewIdentifier(QStringLiteral("Tea"));
        Note entry = newEntry(Unfiled, tag.identifier);
        SaveRequest add;
        add.addTag(tag);
        add.addNote(entry);
        QVERIFY(manager->executeSaveRequest(add));
        const QDir attachments(*manager->attachmentDirectoryPath());
        const QStringList files = attachments.entryList(QDir::Files | QDir::Hidden);
        // The attachment file and its thumbnail.
        QCOMPARE(files.size(), 2);

        Paperclips paperclips;
        TagAssignmentLog log;
        // The paperclip and the assignment saved with the entry, used to name exactly what the
        // edit removes.
        const Paperclip stored = *entry.conveniencePaperclips->paperclip(0);
        const TagAssignmentEntry assigned = *entry.convenienceTagAssignmentLog->entry(0);
        // Builds an edit that removes just one thing: the attachment in one row, the tag in the
        // other.
        if (TestSupport::ReadFailingRealmManager::Read(read) == TestSupport::ReadFailingRealmManager::Read::Attachment)
            paperclips.add({ stored.identifier, stored.filename, stored.type, {}, {}, PaperclipStatus::Deleted });
        else
            log.add({ assigned.identifier, assigned.tagIdentifier, entry.identifier, TagAssignmentStatus::Unassigned });
        // Replaces both logs, so the edit carries only that one removal.
        entry.conveniencePaperclips = paperclips;
        entry.convenienceTagAssignmentLog = log;
        SaveRequest edit;
        edit.updateNote(entry);

        manager->failingReads->insert(TestSupport::ReadFailingRealmManager::Read(read));
        // The edit fails whole: the files, the attachment record and the tag assignment all stay.
        QVERIFY(!manager->executeSaveRequest(edit));
        manager->failingReads->clear();
        QCOMPARE(attachments.entryList(QDir::Files | QDir::Hidden), files);
        QCOMPARE(manager->entries().attachments(entry.identifier)->size(), 1);
        QCOMPARE(manager->entries().tagAssignments(entry.identifier)->size(), 1);

        // Once reads work, the same edit succeeds, leaving one of the two records: 0 + 1 or 1 + 0.
        QVERIFY(manager->executeSaveRequest(edit));
        QCOMPARE(manager->entries().attachments(entry.identifier)->size()
                + manager->entries().tagAssignments(entry.identifier)->size(),
            1);
    }

    // A parent that cannot be read is no missing parent: the journal is not made at the top level.
    void aJournalWhoseParentCannotBeReadIsNotMadeAtTheTop()
    {
        const std::unique_ptr<TestNoteManager> manager = openLibrary();
        QVERIFY(manager);
        const Folder parent = Folder::initWithNewIdentifier(QStringLiteral("Home"), std::nullopt, FolderType::Regular);
        const Folder child
            = Folder::initWithNewIdentifier(QStringLiteral("Kitchen"), parent.identifier, FolderType::Regular);
        SaveRequest addParent;
        addParent.addFolder(parent);
        QVERIFY(manager->executeSaveRequest(addParent));

        // Reading the parent fails from now on.
        manager->failingReads->insert(TestSupport::ReadFailingRealmManager::Read::Folder);
        SaveRequest unread;
        unread.addFolder(child);
        // The child is refused rather than placed at the top level.
        QVERIFY(!manager->executeSaveRequest(unread));
        manager->failingReads->clear();
        // No journal with the child's identifier exists after the refusal.
        QVERIFY(!manager->journals().folder(child.identifier));

        SaveRequest read;
        read.addFolder(child);
        QVERIFY(manager->executeSaveRequest(read));
        // With reads working, the child is made under its parent.
        QCOMPARE(manager->journals().folder(child.identifier)->parentIdentifier, parent.identifier);
    }

    void saveRequestPostsOneNotificationPerChangeAfterTheCommit()
    {
        const std::unique_ptr<NoteManager> manager = openLibrary();
        QVERIFY(manager);
        const Folder a = Folder::initWithNewIdentifier(QStringLiteral("A"), std::nullopt, FolderType::Regular);
        // A parent that does not exist is accepted, as readsOfAnOpenLibrary also shows for counts.
        const Folder b
            = Folder::initWithNewIdentifier(QStringLiteral("B"), QStringLiteral("Folder-unknown"), FolderType::Regular);
        const Tag tag = Tag::initWithNewIdentifier(QStringLiteral("tag"));
        SaveRequest request;
        request.addFolder(a);
        request.addFolder(b);
        request.renameFolder(b.identifier, QStringLiteral("B2"));
        request.assignFolderToNewParent(b.identifier, a.identifier);
        request.addTag(tag);
        request.renameTag(tag.identifier, QStringLiteral("tag 2"));
        // Puts a setting in the middle of the request, so notifications of different kinds
        // interleave.
        request.putSetting(Setting { Settings::privacyEnabled(), QStringLiteral("no") });
        request.deleteTag(tag.identifier);
        request.deleteFolder(b.identifier);

        // Observers see the whole request stored when the first notification arrives.
        Recorder recorder(*manager);
        // The hook below runs when the first notification is delivered.
        bool storedBeforeFirst = false;
        recorder.onPost = [&](const Notification &) {
            // At the first notification, A exists, B is already deleted and the setting already
            // has its new value, so the whole request was stored before anything was posted.
            if (recorder.posted.size() == 1)
                storedBeforeFirst = manager->journals().folder(a.identifier)
                    && !manager->journals().folder(b.identifier)
                    && manager->journals().setting(Settings::privacyEnabled()) == QStringLiteral("no");
        };
        QVERIFY(manager->executeSaveRequest(request));
        QVERIFY(storedBeforeFirst);
        // Each transaction of the request is marked successful.
        for (qint64 i = 0; i < request.transactionCount(); ++i)
            QVERIFY(request.transaction(i).executeSuccessful);

        // One notification per transaction, in request order, each with the identifier or key it
        // changed.
        const QList<std::pair<QString, QVariantMap>> expected {
            { "FolderAdded", { { "FolderIdentifier", a.identifier } } },
            { "FolderAdded", { { "FolderIdentifier", b.identifier } } },
            { "FolderUpdated", { { "FolderIdentifier", b.identifier } } },
            { "FolderUpdated", { { "FolderIdentifier", b.identifier } } },
            { "TagAdded", { { "TagIdentifier", tag.identifier } } },
            { "TagUpdated", { { "TagIdentifier", tag.identifier } } },
            { "SettingPut", { { "SettingKey", "privacyEnabled" } } },
            { "TagDeleted", { { "TagIdentifier", tag.identifier } } },
            { "FolderDeleted", { { "FolderIdentifier", b.identifier } } },
        };
        QCOMPARE(recorder.posted.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(recorder.posted.at(i).name, expected.at(i).first);
            QCOMPARE(recorder.posted.at(i).userInfo, expected.at(i).second);
        }

        // An empty request succeeds and posts nothing.
        recorder.posted.clear();
        SaveRequest empty;
        // A request with no transactions succeeds and posts nothing.
        QVERIFY(manager->executeSaveRequest(empty));
        QVERIFY(recorder.posted.isEmpty());
    }

    void failedRequestStoresNothing_data()
    {
        QTest::addColumn<int>("failing");
        // The index chooses which failing transaction goes into the middle of the request.
        QTest::newRow("rename of an unknown journal") << 0;
        QTest::newRow("delete of an unknown tag") << 1;
        QTest::newRow("a taken identifier") << 2;
    }

    void failedRequestStoresNothing()
    {
        QFETCH(int, failing);
        const std::unique_ptr<NoteManager> manager = openLibrary();
        QVERIFY(manager);
        const Tag kept = Tag::initWithNewIdentifier(QStringLiteral("kept"));
        SaveRequest setup;
        setup.addTag(kept);
        QVERIFY(manager->executeSaveRequest(setup));
        // An assignment that names the tag of the failing delete.
        RealmTagAssignment assignment;
        // An assignment naming the tag that row 1 deletes, written directly to the store, so the
        // test can check it survives the failed request.
        assignment.identifier = QStringLiteral("TagAssignment-1");
        assignment.tagIdentifier = QStringLiteral("Tag-unknown");
        assignment.noteIdentifier = QStringLiteral("Note-1");
        QVERIFY(manager->realmManager()->realm()->beginWrite());
        QVERIFY(manager->realmManager()->realm()->add(assignment));
        QVERIFY(manager->realmManager()->realm()->commitWrite());

        const Folder added = Folder::initWithNewIdentifier(QStringLiteral("added"), std::nullopt, FolderType::Regular);
        SaveRequest request;
        request.addFolder(added);
        request.renameTag(kept.identifier, QStringLiteral("renamed"));
        if (failing == 0)
            request.renameFolder(QStringLiteral("Folder-unknown"), QStringLiteral("x"));
        else if (failing == 1)
            request.deleteTag(QStringLiteral("Tag-unknown"));
        else
            request.addTag(kept);
        // A transaction after the failing one.
        request.addTag(Tag::initWithNewIdentifier(QStringLiteral("never reached")));

        Recorder recorder(*manager);
        QVERIFY(!manager->executeSaveRequest(request));
        // Nothing is posted, and the changes made before the failing transaction are rolled back.
        QVERIFY(recorder.posted.isEmpty());
        QVERIFY(!manager->journals().folder(added.identifier));
        QCOMPARE(manager->entries().tag(kept.identifier)->name, QStringLiteral("kept"));
        QCOMPARE(manager->entries().allTags()->size(), 1);
        QCOMPARE(manager->entries().tagAssignments(QStringLiteral("Note-1"))->size(), 1);
        // No transaction is marked successful, not even those that ran before the failure.
        for (qint64 i = 0; i < request.transactionCount(); ++i)
            QVERIFY(!request.transaction(i).executeSuccessful);

        // The library takes the next request as usual.
        SaveRequest next;
        next.addFolder(added);
        QVERIFY(manager->executeSaveRequest(next));
        // The recorder saw only the next request's notification, so the failed request posted
        // nothing, even later.
        QCOMPARE(recorder.names(), QStringList { "FolderAdded" });
    }

    void journalTreeStaysWhole()
    {
        enum Kind
        {
            Delete,
            Rename,
            Move
        };
        struct Case
        {
            // The label printed when the case fails.
            const char *name;
            Kind kind;
            // Either a placeholder resolved through the names map below or, for the special
            // journals, the identifier itself.
            QString journal;
            // The target parent for a move, as a placeholder or identifier; empty means the top
            // level.
            QString other;
            // Whether the request must succeed and change the tree.
            bool succeeds;
        };
        QList<Case> cases;
        // Each special journal gets a delete case and a move case, and both must fail.
        for (const QString &special : { All, Unfiled, Trash }) {
            cases.append({ "delete a special journal", Delete, special, QString(), false });
            cases.append({ "move a special journal", Move, special, "parent", false });
        }
        cases += {
            { "rename All", Rename, All, QString(), false },
            { "rename Trash", Rename, Trash, QString(), false },
            { "rename a Smart journal", Rename, "smart", QString(), false },
            { "rename Unfiled", Rename, Unfiled, QString(), true },
            { "rename a journal", Rename, "parent", QString(), true },
            { "move under itself", Move, "parent", "parent", false },
            { "move under its child", Move, "parent", "child", false },
            { "move under an unknown journal", Move, "child", "Folder-unknown", false },
            { "move to the top level", Move, "child", QString(), true },
            { "move under another", Move, "child", "smart", true },
            { "delete a journal", Delete, "child", QString(), true },
        };

        const std::unique_ptr<TestNoteManager> manager = openLibrary();
        QVERIFY(manager);
        // All cases run on one library; fresh journals for each case keep earlier cases from
        // affecting later ones.
        for (const Case &c : cases) {
            // Fresh journals for each case: a parent with a child, and a Smart journal.
            const Folder parent = Folder::initWithNewIdentifier("parent", std::nullopt, FolderType::Regular);
            const Folder child = Folder::initWithNewIdentifier("child", parent.identifier, FolderType::Regular);
            const Folder smart = Folder::initWithNewIdentifier("smart", std::nullopt, FolderType::Smart);
            SaveRequest setup;
            setup.addFolder(parent);
            setup.addFolder(child);
            setup.addFolder(smart);
            QVERIFY(manager->executeSaveRequest(setup));
            const QMap<QString, QString> names { { "parent", parent.identifier }, { "child", child.identifier },
                { "smart", smart.identifier } };
            // The tree before the request, compared afterwards.
            const std::optional<QList<Folder>> before = manager->journals().allFolders();

            // Resolves a placeholder to its identifier; special identifiers and unknown
            // identifiers pass through unchanged.
            const QString journal = names.value(c.journal, c.journal);
            SaveRequest request;
            if (c.kind == Delete)
                request.deleteFolder(journal);
            else if (c.kind == Rename)
                request.renameFolder(journal, QStringLiteral("new name"));
            else
                request.assignFolderToNewParent(
                    journal, c.other.isEmpty() ? std::nullopt : std::optional(names.value(c.other, c.other)));
            // The data-access object names the cycle it refuses.
            if (c.kind == Move && names.contains(c.journal) && (c.other == "parent" || c.other == "child"))
                QTest::ignoreMessage(
                    QtWarningMsg, "RealmManager: a journal cannot be moved into itself or one of its descendants");
            // The request succeeds exactly when the case says.
            QVERIFY2(manager->executeSaveRequest(request) == c.succeeds, c.name);
            // The tree changed exactly when the request succeeded: it is equal to the snapshot
            // after each failure and different after each success.
            QVERIFY2((manager->journals().allFolders() == before) != c.succeeds, c.name);
        }
    }

    void entryRequests()
    {
        const std::unique_ptr<TestNoteManager> manager = openLibrary();
        QVERIFY(manager);
        const Tag tag = Tag::initWithNewIdentifier("tag");
        const Folder journal = Folder::initWithNewIdentifier("journal", std::nullopt, FolderType::Regular);
        const Folder smart = Folder::initWithNewIdentifier("smart", std::nullopt, FolderType::Smart);
        SaveRequest setup;
        setup.addTag(tag);
        setup.addFolder(journal);
        setup.addFolder(smart);
        QVERIFY(manager->executeSaveRequest(setup));

        // Starts recording after the setup, so the last notification is always the one from the
        // request just made.
        Recorder recorder(*manager);
        Note entry = newEntry(Unfiled, tag.identifier);
        SaveRequest add;
        add.addNote(entry);
        QVERIFY(manager->executeSaveRequest(add));
        QCOMPARE(recorder.posted.last().name, QStringLiteral("NotesAdded"));
        // The notification names the added entry.
        QCOMPARE(
            recorder.posted.last().userInfo.value("NoteIdentifiers").toStringList(), QStringList { entry.identifier });
        // With the new entry's day, which the calendar marks without reading the entry.
        const std::optional<NoteManagerNotifications::AddedNoteDay> day = NoteManagerNotifications::addedNoteDayOf(
            { recorder.posted.last().name, nullptr, recorder.posted.last().userInfo });
        QVERIFY(day);
        QCOMPARE(day->folderIdentifier, Unfiled);
        QCOMPARE(day->dateAssigned, entry.dateAssigned);
        QCOMPARE(day->favorite, entry.favorite);

        // Reads hand out the stored fields; text and attachments come through their own calls.
        const std::optional<Note> stored = manager->entries().note(entry.identifier);
        QVERIFY(stored);
        // Reading the entry gives no text or attachments; those come through their own calls
        // below.
        QVERIFY(!stored->convenienceContentData && !stored->conveniencePaperclips);
        QCOMPARE(manager->entries().contentData(entry.identifier), QByteArray("RTFD body"));
        const QStringList attachmentIdentifiers = *manager->entries().attachments(entry.identifier);
        QCOMPARE(attachmentIdentifiers.size(), 1);
        QCOMPARE(manager->entries().attachment(attachmentIdentifiers.first())->filename, QStringLiteral("photo.jpg"));
        const QList<Attachment> attachments = *manager->entries().noteAttachments(entry.identifier);
        QCOMPARE(attachments.size(), 1);
        QCOMPARE(attachments.first().identifier, attachmentIdentifiers.first());
        QCOMPARE(attachments.first().filename, QStringLiteral("photo.jpg"));
        QCOMPARE(attachments.first().type, QStringLiteral("public.jpeg"));
        QCOMPARE(attachments.first().noteIdentifier, entry.identifier);
        QVERIFY(manager->entries().noteAttachments(QStringLiteral("Note-none"))->isEmpty());
        // The attachment's bytes and its thumbnail come back as they were saved.
        QCOMPARE(manager->entries().attachmentData(attachmentIdentifiers.first()), QByteArray("image bytes"));
        QCOMPARE(
            manager->entries().attachmentThumbnailData(attachmentIdentifiers.first()), QByteArray("thumbnail bytes"));
        // Found through its tag assignment.
        QCOMPARE(manager->entries().notesWithTags({ tag.identifier }).value_or(QList<Note>()).size(), 1);

        entry.summary = "edited";
        entry.convenienceContentData = QByteArray("edited body");
        // Empty logs: the update changes no attachment or tag, only the summary and the text.
        entry.conveniencePaperclips = Paperclips();
        entry.convenienceTagAssignmentLog = TagAssignmentLog();
        SaveRequest update;
        update.updateNote(entry);
        QVERIFY(manager->executeSaveRequest(update));
        QCOMPARE(recorder.posted.last().name, QStringLiteral("NotesUpdated"));
        QCOMPARE(manager->entries().note(entry.identifier)->summary, QStringLiteral("edited"));
        QCOMPARE(manager->entries().contentData(entry.identifier), QByteArray("edited body"));

        // A copy announces the new entries, not the source.
        SaveRequest copy;
        copy.copyNotes({ entry.identifier }, journal.identifier);
        QVERIFY(manager->executeSaveRequest(copy));
        const QStringList copies = recorder.posted.last().userInfo.value("NoteIdentifiers").toStringList();
        QCOMPARE(copies.size(), 1);
        // A copy's notification carries no added-entry day.
        QVERIFY(!recorder.posted.last().userInfo.contains("AddedNoteDay"));
        QVERIFY(copies.first() != entry.identifier);
        QCOMPARE(manager->entries().note(copies.first())->folderIdentifier, journal.identifier);
        QCOMPARE(manager->entries().note(copies.first())->searchable, QStringLiteral("searchable"));
        QCOMPARE(manager->entries().attachments(copies.first())->size(), 1);
        // The copy keeps its own attachment and tag.
        QCOMPARE(manager->entries().tagAssignments(copies.first())->size(), 1);

        // Entries go only into stored journals that can hold them.
        for (const QString &target : { All, smart.identifier, QStringLiteral("Folder-unknown") }) {
            SaveRequest move;
            move.moveNotes({ entry.identifier }, target);
            SaveRequest copyInto;
            copyInto.copyNotes({ entry.identifier }, target);
            SaveRequest moveAll;
            moveAll.moveFolderContents(Unfiled, target);
            QVERIFY(!manager->executeSaveRequest(move));
            QVERIFY(!manager->executeSaveRequest(copyInto));
            QVERIFY(!manager->executeSaveRequest(moveAll));
        }
        // The entry stays in Unfiled, and only the entry and its earlier copy exist.
        QCOMPARE(manager->entries().note(entry.identifier)->folderIdentifier, Unfiled);
        QCOMPARE(manager->entries().allNotes()->size(), 2);

        // A move announces the identifiers it was given, unknown ones too.
        SaveRequest toTrash;
        // The unknown identifier is announced too, but the Trash counts only the one entry that
        // exists.
        toTrash.moveNotes({ entry.identifier, "Note-unknown" }, Trash);
        QVERIFY(manager->executeSaveRequest(toTrash));
        QCOMPARE(recorder.posted.last().userInfo.value("NoteIdentifiers").toStringList(),
            (QStringList { entry.identifier, "Note-unknown" }));
        QCOMPARE(manager->journals().trashNoteCount(), 1);

        SaveRequest moveAll;
        moveAll.moveFolderContents(journal.identifier, Trash);
        QVERIFY(manager->executeSaveRequest(moveAll));
        // Moving a journal's contents announces the entries it held: the one copy.
        QCOMPARE(recorder.posted.last().userInfo.value("NoteIdentifiers").toStringList(), copies);

        SaveRequest empty;
        empty.emptyTrash();
        QVERIFY(manager->executeSaveRequest(empty));
        QCOMPARE(recorder.posted.last().name, QStringLiteral("NotesDeleted"));
        // Both entries in the Trash are deleted and named.
        QCOMPARE(recorder.posted.last().userInfo.value("NoteIdentifiers").toStringList().size(), 2);
        QVERIFY(manager->entries().allNotes()->isEmpty());
        // Side files are removed after the commit, so the test waits before looking at the
        // directories.
        manager->realmManager()->waitForSideFileRemovals();
        QVERIFY(QDir(*manager->contentDirectoryPath()).isEmpty());
        QVERIFY(QDir(*manager->attachmentDirectoryPath()).isEmpty());

        // Emptying an empty Trash succeeds and names no entry.
        QVERIFY(manager->executeSaveRequest(empty));
        QCOMPARE(recorder.posted.last().userInfo.value("NoteIdentifiers").toStringList(), QStringList());
    }

    // Entries of the Trash that cannot be read are no empty Trash: emptying it fails and keeps them.
    void aTrashThatCannotBeReadIsNotEmptied()
    {
        const std::unique_ptr<TestNoteManager> manager = openLibrary();
        QVERIFY(manager);
        SaveRequest add;
        // One entry in the Trash; its tag need not exist.
        add.addNote(newEntry(Trash, "Tag-unknown"));
        QVERIFY(manager->executeSaveRequest(add));

        *manager->failNoteIdentifierReads = true;
        SaveRequest unread;
        unread.emptyTrash();
        // With the Trash's entries unreadable, emptying fails.
        QVERIFY(!manager->executeSaveRequest(unread));
        *manager->failNoteIdentifierReads = false;
        // The entry is still in the Trash.
        QCOMPARE(manager->journals().trashNoteCount(), 1);

        SaveRequest read;
        read.emptyTrash();
        QVERIFY(manager->executeSaveRequest(read));
        // With reads working, the same kind of request empties the Trash.
        QCOMPARE(manager->journals().trashNoteCount(), 0);
    }

    // A setting that cannot be read is no missing setting: a library whose content password cannot
    // be read does not open, and the defaults written at open do not replace settings unread.
    void settingsThatCannotBeReadAreNoMissingSettings()
    {
        {
            const std::unique_ptr<TestNoteManager> creator = openLibrary();
            QVERIFY(creator);
            SaveRequest privacyOff;
            // "0" differs from the default "yes", so the test can tell if a default replaced it.
            privacyOff.putSetting(Setting { Settings::privacyEnabled(), QStringLiteral("0") });
            QVERIFY(creator->executeSaveRequest(privacyOff));
        }
        TestNoteManager manager;
        *manager.failSettingReads = { Settings::blobPassword() };
        // With the content password unreadable, the open fails.
        QVERIFY(!manager.openDatabase(Password));
        QCOMPARE(manager.lastOpenProblem().failure, NoteManager::OpenFailure::DatabaseInaccessible);
        // The reported failure names the store file as the inaccessible item.
        QCOMPARE(manager.lastOpenProblem().path, inBundle(QStringLiteral("Database.realm")));

        *manager.failSettingReads = { Settings::createdDate() };
        // With only the creation date unreadable, the library still opens.
        QVERIFY(manager.openDatabase(Password));
        // Waits for the open's background work, so anything written at open has happened before
        // the check below.
        QVERIFY(manager.waitUntilFoundWhole());
        manager.failSettingReads->clear();
        // The earlier "0" is still there.
        QCOMPARE(manager.journals().setting(Settings::privacyEnabled()), QStringLiteral("0"));
    }

    void failedRequestLeavesNoEntryFiles()
    {
        const std::unique_ptr<TestNoteManager> manager = openLibrary();
        QVERIFY(manager);
        const Note entry = newEntry(Unfiled, "Tag-unknown");
        SaveRequest request;
        request.addNote(entry);
        // A failing transaction after the entry's addition, so the entry's files were written
        // before the rollback.
        request.renameFolder("Folder-unknown", "x");
        Recorder recorder(*manager);
        QVERIFY(!manager->executeSaveRequest(request));
        QVERIFY(recorder.posted.isEmpty());
        // The entry was not stored.
        QVERIFY(!manager->entries().note(entry.identifier));
        // Files only: the library's claim on its temporaries is a folder there while it is open.
        QCOMPARE(QDir(*manager->contentDirectoryPath()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
        // The attachment directory is checked the same way: no file is left.
        QCOMPARE(QDir(*manager->attachmentDirectoryPath()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    }

    // A request that gives up its entries' content once it is sealed (as an import's does) gets it
    // back when it rolls back, whether its sealed file cannot be written, the entry's own change
    // fails later or the commit fails, and stores the entry whole when executed again. No second
    // name of a sealed file stays behind.
    void releasedContentComesBackAfterARollback_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("the content file cannot be written") << "write";
        QTest::newRow("the change fails after sealing") << "change";
        QTest::newRow("the commit fails") << "commit";
    }
    void releasedContentComesBackAfterARollback()
    {
        QFETCH(QString, failure);
        const std::unique_ptr<TestNoteManager> manager = openLibrary();
        QVERIFY(manager);
        // 41 bytes repeated 5000 times: 205,000 bytes of searchable text.
        const QByteArray text = QByteArray("Dear diary,\nwe walked to the old bridge.\n").repeated(5000);
        // 300,000 bytes of content.
        QByteArray content(300 * 1000, Qt::Uninitialized);
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = char(i * 31 + i / 251);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        Note entry = Note::initWithNewIdentifier(Unfiled, "Dear diary,", QString(), now, now, now, "Europe/Berlin",
            false, QString(), 0, 0, content, Paperclips(), TagAssignmentLog());
        // Set so the test can check below that the stored searchable text comes from it.
        entry.convenienceSearchableUtf8 = text;
        SaveRequest request;
        // The request drops each entry's content once it is sealed, as an import's request does.
        request.setReleasesSealedContent(true);
        request.addNote(entry);
        // In the "change" row, the first transaction step fails once after applying.
        int failures = failure == QLatin1String("change") ? 1 : 0;
        // Wraps each transaction: it applies the real change, then may report failure.
        request.setTransactionStep([&](const SaveTransaction &transaction, const std::function<bool()> &apply) {
            const bool applied = apply();
            // Given up once sealed and staged.
            if (applied)
                [&] { QVERIFY(!transaction.note->convenienceContentData); }();
            // failures-- <= 0: with failures at 1 the first call gives false and leaves 0, and
            // later calls pass, so the second execution succeeds.
            return applied && failures-- <= 0;
        });
        // In the "write" row, the first side-file write fails once, by the same counting as above.
        int failedWrites = failure == QLatin1String("write") ? 1 : 0;
        manager->realmManager()->setSideFileWriter([&](const QString &path, const QByteArray &bytes) {
            QFile file(path);
            // NewOnly refuses an existing file, so a file left from the failed run would make the
            // second run fail.
            return failedWrites-- <= 0 && file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
                && file.write(bytes) == bytes.size();
        });
        const QDir contents(*manager->contentDirectoryPath());
        // Lists the content files, hidden ones included.
        const auto files = [&] { return contents.entryList(QDir::Files | QDir::Hidden); };

        if (failure == QLatin1String("commit")) {
            // A reader of the same file in the middle of its read: the commit cannot take the
            // file and fails once the wait for it is over.
            DatabaseConfiguration configuration;
            // A read-only reader of the store, opened with the key from the key file.
            configuration.path = *manager->realmStorePath();
            configuration.encryptionKey = *keyInFile(inBundle(QStringLiteral("Database.mutex")), Password);
            configuration.schema = RealmSchema::recordClasses();
            configuration.readOnly = true;
            const std::unique_ptr<ObjectDatabase> reader = ObjectDatabase::open(configuration);
            QVERIFY(reader);
            bool executed = true;
            // The request runs while the reader is inside its iteration, and returning false stops
            // after the first record.
            QVERIFY(reader->objects<RealmFolder>().forEach([&](const RealmFolder &) {
                executed = manager->executeSaveRequest(request);
                return false;
            }));
            // The commit failed while the reader held the store.
            QVERIFY(!executed);
        } else {
            QVERIFY(!manager->executeSaveRequest(request));
        }
        QVERIFY(!manager->entries().note(entry.identifier));
        // After the rollback the content is back in the request's note, byte for byte.
        QVERIFY(request.transaction(0).note->convenienceContentData == content);
        // No content file is left.
        QCOMPARE(files(), QStringList());

        // The same request is executed again and now stores the entry whole.
        QVERIFY(manager->executeSaveRequest(request));
        QVERIFY(manager->entries().contentData(entry.identifier) == content);
        // The searchable text comes from the UTF-8 bytes the request carried.
        QVERIFY(manager->entries().note(entry.identifier)->searchable == QString::fromUtf8(text));
        QCOMPARE(files().size(), 1);
        // One content file, and it is not under a temporary name.
        QVERIFY(!files().first().contains(SideFileJournal::temporaryMarker()));
    }

    void requestsDoNotNest()
    {
        createLibrary();
        TestNoteManager manager;
        QVERIFY(manager.openDatabase(Password));
        int ended = 0;
        // Counts the end signal of each request.
        connect(&manager, &NoteManager::saveRequestEnded, this, [&] { ++ended; });

        // A request made while one is being applied (as from a bus signal during a long job) is refused.
        std::optional<bool> nested;
        const Tag inner = Tag::initWithNewIdentifier(QStringLiteral("inner"));
        // Runs inside the outer request's tag insert. The guard stops it from acting again on
        // later inserts, such as that of the request below.
        manager.duringAddTag = [&] {
            if (nested)
                return;
            // The facade reports that a request is being executed while the hook runs.
            QVERIFY(manager.isExecutingSaveRequest());
            SaveRequest request;
            request.addTag(inner);
            nested = manager.executeSaveRequest(request);
        };
        SaveRequest outer;
        outer.addTag(Tag::initWithNewIdentifier(QStringLiteral("outer")));
        QVERIFY(manager.executeSaveRequest(outer));
        // The nested request was refused.
        QCOMPARE(nested, false);
        QVERIFY(!manager.isExecutingSaveRequest());
        // The refused tag was not stored.
        QVERIFY(!manager.entries().tag(inner.identifier));
        // Only the outer request ended; the refused one emitted no end signal.
        QCOMPARE(ended, 1);

        // Once it is over the refused request can run.
        SaveRequest again;
        again.addTag(inner);
        // Afterwards the same request runs and stores its tag.
        QVERIFY(manager.executeSaveRequest(again));
        QVERIFY(manager.entries().tag(inner.identifier));
    }
};

// Runs the slots under a QCoreApplication, since nothing here needs a GUI.
QTEST_GUILESS_MAIN(tst_NoteManager)
#include "tst_NoteManager.moc"
