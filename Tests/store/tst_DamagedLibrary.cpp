// SPDX-License-Identifier: MIT
// Libraries damaged on disk: each fixture is made by the test from a whole library, and every
// refusal must leave the library's bytes exactly as they were.
#include "platform/ObjectDatabase.h"
#include "platform/WriteTransaction.h"
#include "store/EncryptedContainer.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/IdentifierPrefixes.h"
#include "store/NoteManager.h"
#include "store/RealmFolder.h"
#include "store/RealmManager.h"
#include "store/RealmSetting.h"
#include "store/RealmShare.h"
#include "support/MemoryKeychain.h"
#include "support/StandardOutputCapture.h"
#include "support/TemporaryDataHome.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QSignalSpy>
#include <QTest>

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

}

class tst_DamagedLibrary : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::TemporaryDataHome> m_dataHome;
    MemoryKeychain m_keychain;
    std::unique_ptr<ScopedKeychain> m_scopedKeychain;
    QString m_bundle;

    QString inBundle(const QString &name) const { return m_bundle + QLatin1Char('/') + name; }
    // Everything next to the bundle too, so that a new folder beside it would show.
    QMap<QString, QByteArray> libraryFiles() const { return snapshot(QFileInfo(m_bundle).absolutePath()); }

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
        QCOMPARE(creator.allNotes().size(), count);
        // The next open finishes what the last write left to do (its side-file records), so that
        // the fixture's bytes are those of a library at rest.
        NoteManager settle;
        QVERIFY(settle.openDatabase(Password));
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
        const qsizetype read = manager.allNotes().size();
        QVERIFY2(read < count, qPrintable(QString::number(read)));
        QVERIFY(manager.isDamaged());
        QCOMPARE(damaged.count(), 1);
        QCOMPARE(manager.damage()->path, database);
        QVERIFY(!manager.damage()->reason.isEmpty());

        // Reads go on answering what can be read; the alert is not repeated.
        QCOMPARE(manager.allFolders().size(), 3);
        manager.allNotes();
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
        for (const Folder &folder : manager.childFolders(std::nullopt, {}))
            journals << folder.identifier;
        QCOMPARE(journals,
            (QStringList { HardcodedFolderIdentifiers::all(), HardcodedFolderIdentifiers::unfiled(),
                HardcodedFolderIdentifiers::trash() }));
        QVERIFY(manager.setting(QStringLiteral("createdDate")));
        QCOMPARE(manager.allNotes().size(), 1);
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
