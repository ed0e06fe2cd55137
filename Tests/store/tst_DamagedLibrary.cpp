// SPDX-License-Identifier: MIT
// Libraries damaged on disk: each fixture is made by the test from a whole library, and every
// refusal must leave the library's bytes exactly as they were.
#include "platform/ObjectDatabase.h"
#include "platform/WriteTransaction.h"
#include "store/EncryptedContainer.h"
#include "store/EntryReads.h"
#include "store/EntryScans.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/IdentifierPrefixes.h"
#include "store/JournalReads.h"
#include "store/LibraryCheck.h"
#include "store/NoteManager.h"
#include "store/PreparedSideFiles.h"
#include "store/RealmFolder.h"
#include "store/RealmManager.h"
#include "store/RealmSetting.h"
#include "store/RealmShare.h"
#include "store/SaveRequest.h"
#include "store/SealedFiles.h"
#include "support/MemoryKeychain.h"
#include "support/StandardOutputCapture.h"
#include "support/TemporaryDataHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString Password = QStringLiteral("correct horse");
using Failure = NoteManager::OpenFailure;

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool flipBit(const QString &path, qint64 offset)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(offset))
        return false;
    char byte = 0;
    if (!file.getChar(&byte) || !file.seek(offset))
        return false;
    return file.putChar(char(byte ^ 0x10));
}

// Every file under the folder by relative path, with its bytes, and every folder by name: what a
// refusal must leave as it was.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(
        folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(folder).relativeFilePath(path);
        files.insert(name, it.fileInfo().isDir() ? QByteArray("<folder>") : readFile(path));
    }
    return files;
}

// The files that are not as they were, for a readable failure.
QStringList changedFiles(const QMap<QString, QByteArray> &before, const QMap<QString, QByteArray> &after)
{
    QStringList changed;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (after.value(it.key(), QByteArray("<gone>")) != it.value())
            changed << it.key();
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key()))
            changed << it.key() + QStringLiteral(" (new)");
    }
    return changed;
}

Note entryWithText(const QString &text)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return Note::initWithNewIdentifier(HardcodedFolderIdentifiers::unfiled(), text.left(40), text, now, now, now,
        QStringLiteral("UTC"), false, QString(), 0, 0, text.toUtf8(), Paperclips(), TagAssignmentLog());
}

bool copyTree(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    const QFileInfoList entries
        = QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString target = QDir(to).filePath(entry.fileName());
        if (entry.isDir() ? !copyTree(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

qint64 waitingQuickEntries()
{
    RealmShare share(Password);
    return share.openShare() ? share.sharedNoteCount().value_or(-1) : -1;
}

// A RealmManager whose read of every page waits until the test lets it go (or gives up waiting).
class HeldPageCheckRealmManager : public RealmManager
{
public:
    using RealmManager::RealmManager;
    std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>>(false);

    DetachedPageCheck detachedPageCheck() const override
    {
        DetachedPageCheck check = RealmManager::detachedPageCheck();
        return [check, released = released](DatabaseError *error) {
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!released->load() && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return check(error);
        };
    }
};

class HeldPageCheckNoteManager : public NoteManager
{
public:
    std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>>(false);

protected:
    std::unique_ptr<RealmManager> makeRealmManager(const SecureBytes &key, const QString &storePath,
        const QString &contentDirectoryPath, const QString &attachmentDirectoryPath) override
    {
        auto manager = std::make_unique<HeldPageCheckRealmManager>(
            key, storePath, contentDirectoryPath, attachmentDirectoryPath);
        manager->released = released;
        return manager;
    }
};
}

class tst_DamagedLibrary : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::TemporaryDataHome> m_dataHome;
    MemoryKeychain m_keychain;
    std::unique_ptr<ScopedKeychain> m_scopedKeychain;
    QString m_bundle;
    std::unique_ptr<TestSupport::TemporaryDataHome> m_pagesFixture;

    QString inBundle(const QString &name) const { return m_bundle + QLatin1Char('/') + name; }
    // Everything next to the bundle too, so that a new folder beside it would show.
    QMap<QString, QByteArray> libraryFiles() const { return snapshot(QFileInfo(m_bundle).absolutePath()); }

    // The ways a file is spoilt under an open library, for spoil().
    static void spoilRows()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("garbage over the whole file") << "garbage";
        QTest::newRow("file emptied") << "emptied";
    }
    static bool spoil(const QString &file, const QString &damage)
    {
        return damage == QLatin1String("emptied") ? QFile::resize(file, 0)
                                                  : writeFile(file, QByteArray(QFileInfo(file).size(), '\x5a'));
    }

    // A whole library of count entries whose texts fill many pages of the database.
    void makeLibrary(int count)
    {
        NoteManager creator;
        QVERIFY(creator.createDatabase(Password));
        m_bundle = *creator.databaseBundlePath();
        SaveRequest request;
        for (int i = 0; i < count; ++i)
            request.addNote(
                entryWithText(QStringLiteral("Entry %1 ").arg(i) + QString(1500, QLatin1Char('a' + i % 26))));
        QVERIFY(creator.executeSaveRequest(request));
        QCOMPARE(creator.entries().allNotes()->size(), count);
        // The next open finishes what the last write left to do (its side-file records), so that
        // the fixture's bytes are those of a library at rest.
        NoteManager settle;
        QVERIFY(settle.openDatabase(Password));
    }

    // A small library in a data directory of its own, whose database file holds no free page (nothing
    // was ever deleted from it): every page belongs to a table or an index. Its texts run over many
    // pages; it has tags, an attachment and a waiting quick entry, and the records of its last save's
    // file changes, which the next open forgets once it may write.
    void makePagesFixture()
    {
        m_pagesFixture = std::make_unique<TestSupport::TemporaryDataHome>();
        QVERIFY(m_pagesFixture->isValid());
        {
            NoteManager creator;
            QVERIFY(creator.createDatabase(Password));
            SaveRequest request;
            QStringList tags;
            for (const QString &name : { QStringLiteral("red"), QStringLiteral("blue"), QStringLiteral("green") }) {
                const Tag tag = Tag::initWithNewIdentifier(name);
                request.addTag(tag);
                tags << tag.identifier;
            }
            for (int i = 0; i < 6; ++i) {
                const QString text = QStringLiteral("Entry %1 ").arg(i) + QString(12000, QLatin1Char('a' + i));
                const QString identifier = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::note());
                TagAssignmentLog log;
                for (int t = 0; t <= i % 3; ++t)
                    log.add(TagAssignmentEntry { IdentifierPrefixes::newIdentifier(IdentifierPrefixes::tagAssignment()),
                        tags.at(t), identifier, TagAssignmentStatus::NewlyAssigned });
                Paperclips paperclips;
                if (i == 0)
                    paperclips.add(Paperclip { IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment()),
                        QStringLiteral("photo.png"), QStringLiteral("public.png"), QByteArray(3000, 'p'),
                        QByteArray(300, 't'), PaperclipStatus::New });
                const QDateTime now = QDateTime::currentDateTimeUtc();
                request.addNote(Note::initWithIdentifier(identifier, HardcodedFolderIdentifiers::unfiled(),
                    text.left(40), text, now, now, now, QStringLiteral("UTC"), i % 2 == 0, QString(), 0, 0,
                    text.toUtf8(), paperclips, log));
            }
            QVERIFY(creator.executeSaveRequest(request));
            QCOMPARE(creator.entries().allNotes()->size(), 6);
        }
        RealmShare helper(Password);
        QVERIFY(helper.openShare());
        QVERIFY(helper.writeSharedNote(QStringLiteral("waiting"), QString(), false, QString(), 0, 0));
    }

private Q_SLOTS:
    void init()
    {
        m_dataHome = std::make_unique<TestSupport::TemporaryDataHome>();
        QVERIFY(m_dataHome->isValid());
        m_keychain.items.clear();
        m_scopedKeychain = std::make_unique<ScopedKeychain>(m_keychain);
    }

    void cleanup() { m_scopedKeychain.reset(); }

    // A bit flipped in any page of the database file, from the first to the last: before anything
    // is written the read of every page that follows the open finds it (or the open refuses the
    // file), so the waiting quick entry stays where it is and no file changes; and the check names
    // the file.
    void everyDamagedPageIsFound_data()
    {
        QTest::addColumn<qint64>("page");
        makePagesFixture();
        const QString database = m_pagesFixture->filePath(QStringLiteral(
            "P7XK2RM5QT.com.vestrel.shared/Library/Application Support/Larkway/Library_1.lkdb/Database.realm"));
        const qint64 size = QFileInfo(database).size();
        QVERIFY2(size > 20 * 4096 && size % 4096 == 0, qPrintable(QString::number(size)));
        for (qint64 page = 1; page <= size / 4096; ++page)
            QTest::addRow("page %lld of %lld", page, size / 4096) << page;
    }

    void everyDamagedPageIsFound()
    {
        QFETCH(qint64, page);
        QVERIFY(copyTree(m_pagesFixture->path(), m_dataHome->path()));
        NoteManager probe;
        m_bundle = *probe.databaseBundlePath();
        const QString database = inBundle(QStringLiteral("Database.realm"));
        QVERIFY(flipBit(database, (page - 1) * 4096 + 1000));
        const QMap<QString, QByteArray> before = libraryFiles();

        {
            NoteManager manager;
            QSignalSpy damaged(&manager, &NoteManager::libraryDamaged);
            StandardOutputCapture capture; // a refused open prints its line
            const bool opened = manager.openDatabase(Password);
            capture.finish();
            if (opened) {
                manager.importSharedNotes();
                SaveRequest request;
                request.addNote(entryWithText(QStringLiteral("typed at once")));
                QVERIFY(!manager.executeSaveRequest(request));
                QVERIFY(!manager.waitUntilFoundWhole());
                QVERIFY(manager.isDamaged());
                QCOMPARE(manager.damage()->path, database);
                QCOMPARE(damaged.count(), 1);
            } else {
                QCOMPARE(manager.lastOpenProblem().failure, Failure::DatabaseDamaged);
            }
        }
        QCOMPARE(waitingQuickEntries(), 1);
        QCOMPARE(changedFiles(before, libraryFiles()).join(QLatin1Char(' ')), QString());

        NoteManager checker;
        checker.setMendsAtOpen(false);
        StandardOutputCapture capture;
        const bool checkerOpened = checker.openDatabase(Password);
        capture.finish();
        if (!checkerOpened) {
            QCOMPARE(checker.lastOpenProblem().failure, Failure::DatabaseDamaged);
            return;
        }
        const LibraryCheck::Result result = LibraryCheck::run(checker);
        QVERIFY(!result.whole());
        const bool named = std::any_of(result.findings.cbegin(), result.findings.cend(), [&](const auto &finding) {
            return finding.kind == LibraryCheck::Finding::Kind::Damaged && finding.what.contains(database);
        });
        QVERIFY(named);
        QCOMPARE(changedFiles(before, libraryFiles()).join(QLatin1Char(' ')), QString());
    }

    // The open does not wait for the read of every page: the library reads at once, while the waiting
    // quick entries, and every write, wait for that read to find it whole.
    void writesWaitForTheReadOfEveryPage()
    {
        makeLibrary(3);
        RealmShare helper(Password);
        QVERIFY(helper.openShare());
        QVERIFY(helper.writeSharedNote(QStringLiteral("waiting"), QString(), false, QString(), 0, 0));

        HeldPageCheckNoteManager manager;
        QSignalSpy foundWhole(&manager, &NoteManager::libraryFoundWhole);
        QVERIFY(manager.openDatabase(Password));
        QCOMPARE(manager.entries().allNotes()->size(), 3);
        manager.importSharedNotes();
        QCoreApplication::processEvents();
        QVERIFY(!manager.isFoundWhole());
        QCOMPARE(waitingQuickEntries(), 1);

        *manager.released = true;
        QVERIFY(foundWhole.wait());
        QVERIFY(manager.isFoundWhole());
        QTRY_COMPARE(waitingQuickEntries(), 0);
        QCOMPARE(manager.entries().allNotes()->size(), 4);
        QCOMPARE(foundWhole.count(), 1);
    }

    // A page that fails its check is not the end of the rows: the read fails, the library is marked
    // damaged once, and nothing more is written to it.
    void damagedPageStopsEveryWrite()
    {
        const int count = 120;
        makeLibrary(count);
        RealmShare helper(Password);
        QVERIFY(helper.openShare());
        QVERIFY(helper.writeSharedNote(QStringLiteral("waiting"), QString(), false, QString(), 0, 0));

        const QString database = inBundle(QStringLiteral("Database.realm"));
        const qint64 pages = QFileInfo(database).size() / 4096;
        QVERIFY(pages > 40);
        QVERIFY(flipBit(database, (pages * 2 / 3) * 4096 + 2000));
        const QMap<QString, QByteArray> before = libraryFiles();

        NoteManager manager;
        QSignalSpy damaged(&manager, &NoteManager::libraryDamaged);
        QVERIFY(manager.openDatabase(Password)); // the first pages are whole
        QVERIFY(!manager.isDamaged());
        // The read of every entry meets the page: it fails, never passing for fewer entries.
        QVERIFY(!manager.entries().allNotes());
        QVERIFY(manager.isDamaged());
        QCOMPARE(damaged.count(), 1);
        QCOMPARE(manager.damage()->path, database);
        QVERIFY(!manager.damage()->reason.isEmpty());

        // Reads go on answering what can be read; the alert is not repeated.
        QCOMPARE(manager.journals().allFolders()->size(), 3);
        manager.entries().allNotes();
        QCOMPARE(damaged.count(), 1);

        // Every later write is refused, and the waiting quick entry stays where it is.
        SaveRequest request;
        request.addFolder(Folder::initWithNewIdentifier(QStringLiteral("New"), std::nullopt, FolderType::Regular));
        QVERIFY(!manager.executeSaveRequest(request));
        SaveRequest entry;
        entry.addNote(entryWithText(QStringLiteral("typed after the damage")));
        QVERIFY(!manager.executeSaveRequest(entry));
        manager.importSharedNotes();
        QVERIFY(!manager.changePassword(Password, QStringLiteral("another one")));
        QCOMPARE(changedFiles(before, libraryFiles()).join(QLatin1Char(' ')), QString());
    }

    // An existing library is opened, never made again: whatever is wrong with its files is named,
    // and nothing is created or written.
    void openRefusesADamagedLibraryAndChangesNothing_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");
        const QString database = QStringLiteral("Database.realm");
        const QString keyFile = QStringLiteral("Database.mutex");
        QTest::newRow("database missing") << "remove database" << Failure::DatabaseMissing << database << QString();
        QTest::newRow("database emptied")
            << "empty database" << Failure::DatabaseDamaged << database << "the file is empty";
        QTest::newRow("first page damaged")
            << "flip database header" << Failure::DatabaseDamaged << database << "not a database";
        QTest::newRow("database is a folder")
            << "database folder" << Failure::DatabaseInaccessible << database << "Is a directory";
        QTest::newRow("key file cut short") << "cut key file" << Failure::KeyFileDamaged << keyFile << QString();
        QTest::newRow("key file of another format")
            << "foreign key file" << Failure::KeyFileDamaged << keyFile << QString();
        QTest::newRow("key file holds no 64-byte key")
            << "short key" << Failure::KeyFileDamaged << keyFile << QString();
        QTest::newRow("key file is a folder")
            << "key file folder" << Failure::KeyFileUnreadable << keyFile << "directory";
        // A flipped bit in a well-formed key file looks like a wrong password.
        QTest::newRow("bit flipped in the key file")
            << "flip key file" << Failure::WrongPassword << keyFile << QString();
    }

    void openRefusesADamagedLibraryAndChangesNothing()
    {
        QFETCH(QString, damage);
        QFETCH(Failure, failure);
        QFETCH(QString, file);
        QFETCH(QString, reason);
        makeLibrary(3);
        const QString database = inBundle(QStringLiteral("Database.realm"));
        const QString keyFile = inBundle(QStringLiteral("Database.mutex"));
        if (damage == QLatin1String("remove database")) {
            QVERIFY(QFile::remove(database));
        } else if (damage == QLatin1String("empty database")) {
            QVERIFY(writeFile(database, QByteArray()));
        } else if (damage == QLatin1String("flip database header")) {
            QVERIFY(flipBit(database, 10));
        } else if (damage == QLatin1String("database folder")) {
            QVERIFY(QFile::remove(database));
            QVERIFY(QDir().mkdir(database));
        } else if (damage == QLatin1String("cut key file")) {
            QVERIFY(writeFile(keyFile, readFile(keyFile).left(100)));
        } else if (damage == QLatin1String("foreign key file")) {
            QVERIFY(writeFile(keyFile, QByteArray(146, 'x')));
        } else if (damage == QLatin1String("short key")) {
            // Sealed under the right password, but no 64-byte key: padding makes it the size of a key file.
            const std::optional<QByteArray> sealed = EncryptedContainer::seal(QByteArray(70, 'k'), Password);
            QVERIFY(sealed && sealed->size() == 146);
            QVERIFY(writeFile(keyFile, *sealed));
        } else if (damage == QLatin1String("key file folder")) {
            QVERIFY(QFile::remove(keyFile));
            QVERIFY(QDir().mkdir(keyFile));
        } else if (damage == QLatin1String("flip key file")) {
            QVERIFY(flipBit(keyFile, 80));
        }
        m_keychain.items.clear();
        m_keychain.addCalls = 0;
        const QMap<QString, QByteArray> before = libraryFiles();

        NoteManager manager;
        StandardOutputCapture capture; // a failed connect prints its line
        QVERIFY(!manager.openDatabase(Password));
        capture.finish();
        QVERIFY(!manager.isConnected());
        QCOMPARE(manager.lastOpenProblem().failure, failure);
        QCOMPARE(manager.lastOpenProblem().path, inBundle(file));
        QVERIFY2(manager.lastOpenProblem().reason.contains(reason), qPrintable(manager.lastOpenProblem().reason));
        QCOMPARE(changedFiles(before, libraryFiles()).join(QLatin1Char(' ')), QString());
        QCOMPARE(m_keychain.addCalls, 0);
    }

    // A read of every entry that fails under an open library is a failure, never an empty library:
    // the bound the list chooses its way of reading by, the read in slices and the reads on other
    // threads.
    void failedReadsOfEveryEntryAreNoEmptyLibrary_data() { spoilRows(); }

    void failedReadsOfEveryEntryAreNoEmptyLibrary()
    {
        QFETCH(QString, damage);
        makeLibrary(30);
        NoteManager manager;
        QVERIFY(manager.openDatabase(Password));
        QVERIFY(manager.waitUntilFoundWhole());
        const std::optional<qint64> bound = manager.scans().noteCountBound();
        QVERIFY(bound && *bound >= 30);

        QVERIFY(spoil(inBundle(QStringLiteral("Database.realm")), damage));

        QCOMPARE(manager.scans().noteCountBound(), std::nullopt);
        std::atomic<int> visited = 0;
        QVERIFY(!manager.scans().forEachNoteInSlices(4, [&](int, const Note &) { ++visited; }));
        for (const EntryScans::DetachedNoteRead &read :
            { manager.scans().detachedNoteRead(), manager.scans().detachedRemainingFieldsRead() }) {
            QVERIFY(read);
            QVERIFY(!read(4, [&](int, const Note &) { return bool(++visited); }));
        }
        QCOMPARE(visited.load(), 0);
    }

    // A count or a read under a tag filter that fails under an open library is a failure, never 0 or
    // no entries: the journals', the Trash's and the waiting quick entries' counts, the journals
    // below one, the entries that carry the tags, and every journal and every tag.
    void failedCountsAndTaggedReadsAreNoNone_data() { spoilRows(); }

    void failedCountsAndTaggedReadsAreNoNone()
    {
        QFETCH(QString, damage);
        makeLibrary(2);
        NoteManager manager;
        QVERIFY(manager.openDatabase(Password));
        QVERIFY(manager.waitUntilFoundWhole());
        const Tag tag = Tag::initWithNewIdentifier(QStringLiteral("red"));
        Note tagged = entryWithText(QStringLiteral("tagged"));
        TagAssignmentLog log;
        log.add(TagAssignmentEntry { IdentifierPrefixes::newIdentifier(IdentifierPrefixes::tagAssignment()),
            tag.identifier, tagged.identifier, TagAssignmentStatus::NewlyAssigned });
        tagged.convenienceTagAssignmentLog = log;
        SaveRequest request;
        request.addTag(tag);
        request.addNote(tagged);
        QVERIFY(manager.executeSaveRequest(request));
        RealmShare share(Password);
        QVERIFY(share.openShare());
        QVERIFY(share.writeSharedNote(QStringLiteral("waiting"), QString(), false, QString(), 0, 0));

        const QString unfiled = HardcodedFolderIdentifiers::unfiled();
        const auto taggedCount = [&]() -> std::optional<qsizetype> {
            const std::optional<QList<Note>> notes = manager.entries().notesWithTags({ tag.identifier });
            return notes ? std::optional(notes->size()) : std::nullopt;
        };
        QCOMPARE(manager.journals().noteCount(unfiled), 3);
        QCOMPARE(manager.journals().trashNoteCount(), 0);
        QCOMPARE(manager.journals().childFolderCount(std::nullopt), 3);
        QCOMPARE(manager.journals().childFolderCount(unfiled), 0);
        QCOMPARE(manager.journals().descendantFolderIdentifiers(unfiled), QStringList());
        QCOMPARE(taggedCount(), 1);
        QCOMPARE(share.sharedNoteCount(), 1);
        QCOMPARE(manager.journals().allFolders()->size(), 3);
        QCOMPARE(manager.entries().allTags()->size(), 1);

        for (const QString &name : { QStringLiteral("Database.realm"), QStringLiteral("Share.realm") })
            QVERIFY(spoil(inBundle(name), damage));
        QCOMPARE(manager.journals().noteCount(unfiled), std::nullopt);
        QCOMPARE(manager.journals().trashNoteCount(), std::nullopt);
        QCOMPARE(manager.journals().childFolderCount(std::nullopt), std::nullopt);
        QCOMPARE(manager.journals().childFolderCount(unfiled), std::nullopt);
        QCOMPARE(manager.journals().descendantFolderIdentifiers(unfiled), std::nullopt);
        QCOMPARE(taggedCount(), std::nullopt);
        QCOMPARE(share.sharedNoteCount(), std::nullopt);
        QVERIFY(!manager.journals().allFolders());
        QVERIFY(!manager.entries().allTags());
    }

    // Files that a save writes ahead while that read runs are the save's: once the library is found
    // whole, only the temporaries that were there when it opened go as leftovers.
    void filesWrittenAheadDuringTheReadAreKept()
    {
        makeLibrary(1);
        const QString leftover = inBundle(QStringLiteral("Content/Content-left.pending-byastop"));
        QVERIFY(writeFile(leftover, "left by a stop"));

        HeldPageCheckNoteManager manager;
        QSignalSpy foundWhole(&manager, &NoteManager::libraryFoundWhole);
        QVERIFY(manager.openDatabase(Password));
        const QString attachment = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment());
        Paperclips paperclips;
        paperclips.add(Paperclip { attachment, QStringLiteral("photo.png"), QStringLiteral("public.png"),
            QByteArray(5000, 'p'), QByteArray(500, 't'), PaperclipStatus::New });
        const std::shared_ptr<PreparedSideFiles> prepared
            = manager.sealedFiles().detachedAttachmentPreparation()(paperclips, [](int, int) {});
        QVERIFY(prepared);
        QCOMPARE(prepared->count(), 2);

        *manager.released = true;
        QVERIFY(foundWhole.wait());
        QVERIFY(!QFile::exists(leftover));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        SaveRequest request;
        request.addNote(Note::initWithNewIdentifier(HardcodedFolderIdentifiers::unfiled(), QStringLiteral("picture"),
            QStringLiteral("picture"), now, now, now, QStringLiteral("UTC"), false, QString(), 0, 0, "picture",
            paperclips, TagAssignmentLog()));
        request.setPreparedSideFiles(prepared);
        QVERIFY(manager.executeSaveRequest(request));
        QCOMPARE(prepared->count(), 0);
        QCOMPARE(manager.entries().attachmentData(attachment), QByteArray(5000, 'p'));
        QCOMPARE(manager.entries().attachmentThumbnailData(attachment), QByteArray(500, 't'));
    }

    // A library left without its special journals and first settings (an earlier build could stop
    // half-way through a creation) gets them back when it opens; unfinished creations beside it are
    // removed, unless another process still holds one.
    void openMendsAnUnfinishedLibrary()
    {
        makeLibrary(1);
        {
            NoteManager earlier;
            QVERIFY(earlier.openDatabase(Password));
            ObjectDatabase &database = *earlier.realmManager()->realm();
            WriteTransaction write(database);
            QVERIFY(database.remove(database.objects<RealmFolder>()) == 3);
            QVERIFY(database.remove(database.objects<RealmSetting>().where(
                        Predicate::notEqual(RealmSettingKeys::theKey, QStringLiteral("blobPassword"))))
                == 3);
            QVERIFY(write.commit());
        }
        const QDir parent(QFileInfo(m_bundle).absolutePath());
        for (const QString &name : { QStringLiteral("left"), QStringLiteral("held") }) {
            QVERIFY(parent.mkpath(QStringLiteral("Library_1.lkdb.creating-") + name + QStringLiteral("/Content")));
            QVERIFY(
                writeFile(parent.filePath(QStringLiteral("Library_1.lkdb.creating-%1/Database.mutex").arg(name)), "k"));
        }
        const int held = ::open(
            QFile::encodeName(parent.filePath(QStringLiteral("Library_1.lkdb.creating-held"))), O_RDONLY | O_DIRECTORY);
        QVERIFY(held >= 0 && ::flock(held, LOCK_EX) == 0);

        NoteManager manager;
        QVERIFY(manager.openDatabase(Password));
        QStringList journals;
        for (const Folder &folder : manager.journals().childFolders(std::nullopt, {}).value_or(QList<Folder>()))
            journals << folder.identifier;
        QCOMPARE(journals,
            (QStringList { HardcodedFolderIdentifiers::all(), HardcodedFolderIdentifiers::unfiled(),
                HardcodedFolderIdentifiers::trash() }));
        QVERIFY(manager.journals().setting(QStringLiteral("createdDate")));
        QCOMPARE(manager.entries().allNotes()->size(), 1);
        QCOMPARE(parent.entryList({ QStringLiteral("*.creating-*") }, QDir::AllEntries | QDir::Hidden),
            QStringList { QStringLiteral("Library_1.lkdb.creating-held") });
        ::close(held);
    }

    void keyFileProblemWithoutPassword()
    {
        makeLibrary(0);
        NoteManager manager;
        QCOMPARE(manager.keyFileProblem().failure, Failure::None);
        const QString keyFile = inBundle(QStringLiteral("Database.mutex"));
        QVERIFY(QFile::remove(keyFile));
        QCOMPARE(manager.keyFileProblem().failure, Failure::KeyFileMissing);
        // Something is there but cannot be reached: not a missing key file.
        QVERIFY(QFile::link(keyFile, keyFile));
        QVERIFY(!manager.encryptionKeyFileExists());
        const NoteManager::OpenProblem problem = manager.keyFileProblem();
        QCOMPARE(problem.failure, Failure::KeyFileUnreadable);
        QCOMPARE(problem.path, keyFile);
        QCOMPARE(problem.reason, QStringLiteral("Too many levels of symbolic links"));
    }
};

QTEST_GUILESS_MAIN(tst_DamagedLibrary)
#include "tst_DamagedLibrary.moc"
