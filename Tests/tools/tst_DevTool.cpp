// SPDX-License-Identifier: MIT
#include "store/EntryReads.h"
#include "store/JournalReads.h"
#include "store/NoteManager.h"
#include "store/RealmShare.h"
#include "store/RealmShareNotifications.h"
#include "store/SaveRequest.h"
#include "support/TemporaryDataHome.h"
#include "support/TestSupport.h"

#include <QDirIterator>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

namespace {

// The password each test makes its library with; it reaches the tool on standard input followed by
// a newline, as one line.
const QString Password = QStringLiteral("correct horse");

using Run = TestSupport::ProcessRun;

// Starts the tool without waiting for it, so that a test can kill it midway or run several at
// once. The input is queued and the write channel closed at once, so the tool meets end of input
// after it. The process belongs to parent unless the caller deletes it.
QProcess *startTool(const QStringList &arguments, const QByteArray &input, QObject *parent)
{
    auto *process = new QProcess(parent);
    process->start(QStringLiteral(LARKWAY_BINARY_DIR "/bin/larkway-devtool"), arguments);
    process->write(input);
    process->closeWriteChannel();
    return process;
}

// Runs the tool to its end through TestSupport::runProcess and gives back its exit code, standard
// output and standard error as one Run; input is empty unless given.
Run runTool(const QStringList &arguments, const QByteArray &input = {})
{
    return TestSupport::runProcess(QStringLiteral(LARKWAY_BINARY_DIR "/bin/larkway-devtool"), arguments, input);
}

// Two entries with long texts, so that most pages of the database hold them.
bool addLongEntries(NoteManager &manager)
{
    // One request holds both notes, so both are saved by one executeSaveRequest call.
    SaveRequest request;
    for (const QString &text : { QStringLiteral("first"), QStringLiteral("second") }) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Each text is the name followed by 30000 'x' characters, and the same text in UTF-8 is
        // the note's content, so each entry fills tens of kilobytes.
        const QString searchable = text + QString(30000, QLatin1Char('x'));
        request.addNote(Note::initWithNewIdentifier(*manager.journals().unfiledFolderIdentifier(), text, searchable,
            now, now, now, "UTC", false, QString(), 0, 0, searchable.toUtf8(), Paperclips(), TagAssignmentLog()));
    }
    // True only when the save succeeded; callers wrap the call in QVERIFY.
    return manager.executeSaveRequest(request);
}

}

class tst_DevTool : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::TemporaryDataHome> m_dataHome;

private Q_SLOTS:
    // Runs before each test function, so each one starts with an empty data home of its own.
    void init()
    {
        m_dataHome = std::make_unique<TestSupport::TemporaryDataHome>();
    }

    void commandsOverTheRealStore()
    {
        // With no library yet, stats fails with exit code 1 and makes none.
        Run run = runTool({ "stats" });
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errors.contains("there is no library"), qPrintable(run.errors));

        // create reads the password as one line from standard input.
        run = runTool({ "create" }, Password.toUtf8() + "\n");
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.output, QStringLiteral("created library\n"));
        // A second create is refused and leaves the existing library as it is.
        run = runTool({ "create" }, Password.toUtf8() + "\n");
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.errors.contains("a library exists already"));

        // quick-entry is given no password: the entry waits in the exchange store, as the stats
        // below show with 0 entries and 1 waiting.
        run = runTool({ "quick-entry", "Tea at five", "--favorite" });
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.output, QStringLiteral("wrote quick entry\n"));
        run = runTool({ "stats" });
        QCOMPARE(run.exitCode, 0);
        // The 3 journals are the special journals a new library starts with, the same 3 that
        // killedCreationLeavesNoHalfLibrary expects.
        QCOMPARE(run.output, QStringLiteral("journals 3\nentries 0\ntags 0\nwaiting quick entries 1\n"));

        // import moves the waiting entry into the library.
        run = runTool({ "import" });
        QCOMPARE(run.output, QStringLiteral("imported 1 quick entries\n"));
        run = runTool({ "sample" });
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.output, QStringLiteral("added sample library: 106 entries\n"));
        run = runTool({ "stats" });
        // 107 entries are the 106 of the sample plus the imported quick entry; the 4 extra
        // journals and 4 tags come from the sample.
        QCOMPARE(run.output, QStringLiteral("journals 7\nentries 107\ntags 4\nwaiting quick entries 0\n"));

        // Opened in this process to see that the --favorite flag survived the import along with
        // the text.
        NoteManager manager;
        QVERIFY(manager.openDatabase(Password));
        bool found = false;
        for (const Note &note : manager.entries().allNotes().value_or(QList<Note>()))
            found = found || (note.summary == QLatin1String("Tea at five") && note.favorite);
        QVERIFY(found);
    }

    void badUseIsRefusedWithAMessage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("message");
        // Each row gives the arguments, the standard input and the text that must follow
        // "larkway-devtool: " at the start of standard error.
        QTest::newRow("no command") << QStringList() << QByteArray() << "usage:";
        QTest::newRow("unknown command") << QStringList { "frobnicate" } << QByteArray() << "usage:";
        QTest::newRow("quick entry without text") << QStringList { "quick-entry", "--favorite" } << QByteArray() << "usage:";
        QTest::newRow("journal without identifier") << QStringList { "quick-entry", "x", "--journal" } << QByteArray()
                                                    << "usage:";
        // A lone newline is an empty password, which create refuses.
        QTest::newRow("create without password") << QStringList { "create" } << QByteArray("\n")
                                                 << "no password on standard input";
    }

    void badUseIsRefusedWithAMessage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(QString, message);
        const Run run = runTool(arguments, input);
        QCOMPARE(run.exitCode, 1);
        // A refusal always leads with the tool's name and writes nothing to standard output.
        QVERIFY2(run.errors.startsWith("larkway-devtool: " + message), qPrintable(run.errors));
        QVERIFY(run.output.isEmpty());
    }

    // A creation killed at any moment leaves no library, or a whole one: never one that lacks its
    // settings or special journals. What an unfinished creation left goes at the next launch.
    void killedCreationLeavesNoHalfLibrary()
    {
        // Delays in milliseconds, so the kill lands at different stages of creation; each round
        // gets a fresh data home.
        for (const int delay : { 0, 15, 30, 45, 60, 80, 120, 200 }) {
            m_dataHome = std::make_unique<TestSupport::TemporaryDataHome>();
            QProcess *process = startTool({ "create" }, Password.toUtf8() + "\n", this);
            QVERIFY(process->waitForStarted());
            // qSleep blocks this thread without handling events, while the child process runs on.
            QTest::qSleep(delay);
            process->kill();
            process->waitForFinished();

            NoteManager manager;
            // Both outcomes are allowed: a bundle that exists must open and hold both settings and
            // the three journals, and a missing one must leave nothing that keeps a new creation
            // from succeeding.
            if (manager.databaseBundleExists()) {
                QVERIFY2(manager.openDatabase(Password), qPrintable(QString::number(delay)));
                QVERIFY(manager.journals().setting(QStringLiteral("blobPassword")));
                QVERIFY(manager.journals().setting(QStringLiteral("createdDate")));
                QCOMPARE(manager.journals().allFolders()->size(), 3);
            } else {
                QVERIFY2(manager.createDatabase(Password), qPrintable(QString::number(delay)));
            }
            // After the open or the create, no entry matching *.creating-* is left beside the
            // bundle, hidden ones included.
            const QDir parent(QFileInfo(*manager.databaseBundlePath()).absolutePath());
            QCOMPARE(
                parent.entryList({ QStringLiteral("*.creating-*") }, QDir::AllEntries | QDir::Hidden), QStringList());
            // Deleted in each round, since each round makes one more process.
            delete process;
        }
    }

    // Two importers at once, in two processes: every waiting entry arrives once, none twice.
    void concurrentImportersTakeEachEntryOnce()
    {
        // Enough entries that both importers are still working while the other one runs.
        constexpr int waiting = 300;
        {
            // Scoped so that the manager and helper are gone before the two tool processes start.
            NoteManager manager;
            QVERIFY(manager.createDatabase(Password));
            RealmShare helper(Password);
            QVERIFY(helper.openShare());
            // Names are padded to three digits, as in "entry 007", so all 300 differ.
            for (int i = 0; i < waiting; ++i)
                QVERIFY(helper.writeSharedNote(
                    QStringLiteral("entry %1").arg(i, 3, 10, QLatin1Char('0')), QString(), false, QString(), 0, 0));
        }
        QProcess *first = startTool({ "import" }, {}, this);
        QProcess *second = startTool({ "import" }, {}, this);
        // Both processes start before either is waited on, so they run at the same time; each gets
        // up to 120 seconds.
        QVERIFY(first->waitForFinished(120000) && second->waitForFinished(120000));
        QCOMPARE(first->exitCode(), 0);
        QCOMPARE(second->exitCode(), 0);

        NoteManager manager;
        QVERIFY(manager.openDatabase(Password));
        QStringList imported;
        for (const Note &note : manager.entries().allNotes().value_or(QList<Note>()))
            imported << note.summary;
        imported.sort();
        QCOMPARE(imported.size(), waiting);
        // The size checks that nothing was lost and the set size that nothing came twice: one
        // entry imported twice and another lost would keep the list at 300 but bring the set to
        // 299.
        QCOMPARE(QSet<QString>(imported.cbegin(), imported.cend()).size(), waiting);
        RealmShare share(Password);
        QVERIFY(share.openShare());
        // Every waiting entry was also taken out of the exchange store.
        QCOMPARE(share.sharedNoteCount(), 0);
    }

    // An import that leaves entries behind says so and fails; they stay for a later import.
    void importThatLeavesEntriesBehindFails()
    {
        NoteManager manager;
        QVERIFY(manager.createDatabase(Password));
        RealmShare helper(Password);
        QVERIFY(helper.openShare() && helper.writeSharedNote("fine", QString(), false, QString(), 0, 0));
        // Entries the helper writes from now on are sealed under another password, which the tool,
        // given Password, cannot read.
        helper.setEncryptionPassword(QStringLiteral("an old password"));
        QVERIFY(helper.writeSharedNote("sealed under another password", QString(), false, QString(), 0, 0));

        const Run run = runTool({ "import" });
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.output, QStringLiteral("imported 1 quick entries\n"));
        QVERIFY2(run.errors.contains("1 waiting quick entries could not be imported"), qPrintable(run.errors));
        // The entry that could not be imported stays in the exchange store.
        QCOMPARE(helper.sharedNoteCount(), 1);
    }

    // The check reads everything and changes nothing; it names what is damaged, missing or named by
    // no record, and succeeds only for a whole library.
    void checkNamesWhatIsDamaged_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("line");
        // Each row names the damage made before the check, the exit code expected and a text the
        // check's output must contain.
        QTest::newRow("whole") << "none" << 0 << "checked 2 entries and 0 attachments: the library is whole";
        QTest::newRow("text file missing") << "remove text" << 1 << "missing: text file of entry";
        QTest::newRow("text file damaged") << "flip text" << 1 << "damaged: text file of entry";
        QTest::newRow("file named by no record") << "orphan" << 1 << "unreferenced: file";
        QTest::newRow("page damaged") << "flip page" << 1 << "damaged: \"";
        QTest::newRow("database emptied") << "empty database" << 1 << "damaged: \"";
    }

    void checkNamesWhatIsDamaged()
    {
        QFETCH(QString, damage);
        QFETCH(int, exitCode);
        QFETCH(QString, line);
        QString contentDirectory;
        QString database;
        {
            NoteManager manager;
            QVERIFY(manager.createDatabase(Password));
            // Both paths are kept for use after the manager is gone.
            contentDirectory = *manager.contentDirectoryPath();
            database = *manager.realmStorePath();
            QVERIFY(addLongEntries(manager));
        }
        {
            // A library at rest: the next open has nothing left to finish.
            NoteManager settle;
            QVERIFY(settle.openDatabase(Password));
        }
        // One file per entry is in the content directory, so exactly two here.
        const QStringList texts = QDir(contentDirectory).entryList(QDir::Files);
        QCOMPARE(texts.size(), 2);
        const QString text = QDir(contentDirectory).filePath(texts.first());
        // Inverts bit 2 of the byte at offset in place, so the file keeps its size; false when any
        // step fails.
        const auto flip = [](const QString &path, qint64 offset) {
            QFile file(path);
            char byte = 0;
            return file.open(QIODevice::ReadWrite) && file.seek(offset) && file.getChar(&byte) && file.seek(offset)
                && file.putChar(char(byte ^ 4));
        };
        if (damage == "remove text") {
            QVERIFY(QFile::remove(text));
        } else if (damage == "flip text") {
            QVERIFY(flip(text, 100));
        } else if (damage == "orphan") {
            // A copy of a real text file under a name no entry's record holds.
            QVERIFY(QFile::copy(text, QDir(contentDirectory).filePath("Content-00000000-0000-0000-0000-000000000000")));
        } else if (damage == "flip page") {
            // The start of the page in the middle of the file, plus 1000. For a 409600-byte file:
            // 409600 / 4096 = 100 pages, / 2 = 50, * 4096 = 204800, + 1000 = 205800.
            QVERIFY(flip(database, QFileInfo(database).size() / 4096 / 2 * 4096 + 1000));
        } else if (damage == "empty database") {
            QVERIFY(QFile::resize(database, 0));
        }
        const QString bundle = QFileInfo(database).absolutePath();
        // Maps every file under the bundle, hidden ones and those in subfolders included, to its
        // bytes, or "-" when it does not open; comparing two snapshots shows whether anything was
        // written.
        const auto files = [&bundle] {
            QMap<QString, QByteArray> contents;
            for (QDirIterator it(bundle, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
                QFile file(it.next());
                contents.insert(file.fileName(), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("-"));
            }
            return contents;
        };
        const QMap<QString, QByteArray> before = files();

        const Run run = runTool({ "check" }, Password.toUtf8() + "\n");
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.output.contains(line), qPrintable(run.output + run.errors));
        // A whole library gives exactly its one summary line.
        if (exitCode == 0)
            QCOMPARE(run.output.count('\n'), 1);
        QCOMPARE(files(), before);
    }

    // Every command that opens the library names the file that keeps it from opening, or the damaged
    // page found in it, and fails; nothing is written, and a missing key file is no reason to make
    // a new library. Waiting quick entries that cannot be counted are no count of 0.
    void commandsNameTheDamagedFile_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("message");
        // Five kinds of damage for each of the three commands; "%1" in the message stands for the
        // bundle path and is filled in by the test.
        for (const char *command : { "stats", "import", "sample" }) {
            QTest::addRow("%s, database missing", command) << command << "remove database"
                                                           << "missing: \"%1/Database.realm\"";
            QTest::addRow("%s, database emptied", command) << command << "empty database"
                                                           << "damaged: \"%1/Database.realm\": the file is empty";
            QTest::addRow("%s, garbage key file", command) << command << "garbage key file"
                                                           << "damaged: \"%1/Database.mutex\"";
            QTest::addRow("%s, key file missing", command) << command << "remove key file"
                                                           << "missing: \"%1/Database.mutex\"";
            QTest::addRow("%s, page damaged", command) << command << "flip page"
                                                       << "damaged: \"%1/Database.realm\": ";
        }
        // Only stats reads the count of waiting quick entries, so only it meets the exchange
        // store's damage.
        QTest::newRow("stats, exchange store unreadable")
            << "stats" << "garbage over the exchange store's tables"
            << "the waiting quick entries in \"%1/Share.realm\" could not be counted";
        QTest::newRow("stats, exchange store does not open")
            << "stats" << "folder in place of the exchange store"
            << "the waiting quick entries in \"%1/Share.realm\" could not be counted";
    }

    void commandsNameTheDamagedFile()
    {
        QFETCH(QString, command);
        QFETCH(QString, damage);
        QFETCH(QString, message);
        QString bundle;
        {
            NoteManager manager;
            QVERIFY(manager.createDatabase(Password));
            bundle = *manager.databaseBundlePath();
            QVERIFY(addLongEntries(manager));
            RealmShare helper(Password);
            QVERIFY(helper.openShare() && helper.writeSharedNote("waiting", QString(), false, QString(), 0, 0));
        }
        {
            // Opened and waited on so that the library is at rest before it is damaged.
            NoteManager settle;
            QVERIFY(settle.openDatabase(Password));
            QVERIFY(settle.waitUntilFoundWhole());
        }
        const QString database = bundle + "/Database.realm";
        const QString keyFile = bundle + "/Database.mutex";
        if (damage == "remove database") {
            QVERIFY(QFile::remove(database));
        } else if (damage == "empty database") {
            QVERIFY(QFile::resize(database, 0));
        } else if (damage == "garbage key file") {
            QFile file(keyFile);
            // 146 'x' bytes replace the key file's contents.
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(QByteArray(146, 'x')) == 146);
        } else if (damage == "remove key file") {
            QVERIFY(QFile::remove(keyFile));
        } else if (damage == "flip page") {
            QFile file(database);
            // The middle page plus 1000, as in checkNamesWhatIsDamaged.
            const qint64 offset = file.size() / 4096 / 2 * 4096 + 1000;
            char byte = 0;
            QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(offset) && file.getChar(&byte) && file.seek(offset)
                && file.putChar(char(byte ^ 4)));
        } else if (damage == "folder in place of the exchange store") {
            // A folder under the exchange store's name, so it cannot be opened as a file.
            QVERIFY(QFile::remove(bundle + "/Share.realm") && QDir(bundle).mkdir("Share.realm"));
        } else if (damage == "garbage over the exchange store's tables") {
            // Every page but the first, which holds the schema.
            QFile file(bundle + "/Share.realm");
            const qint64 size = file.size();
            // The size check makes sure there is a page after the first before every byte from
            // 4096 to the end is overwritten.
            QVERIFY(size > 4096 && file.open(QIODevice::ReadWrite) && file.seek(4096)
                && file.write(QByteArray(size - 4096, '\x5a')) == size - 4096);
        }
        const auto files = [&bundle] {
            QMap<QString, QByteArray> contents;
            for (QDirIterator it(bundle, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
                QFile file(it.next());
                contents.insert(file.fileName(), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("-"));
            }
            return contents;
        };
        const QMap<QString, QByteArray> before = files();

        // The password is piped to each command alike.
        const Run run = runTool({ command }, Password.toUtf8() + "\n");
        QCOMPARE(run.exitCode, 1);
        // The tool's own line comes last, after the store's warning.
        QVERIFY2(run.errors.trimmed().split('\n').last().startsWith("larkway-devtool: " + message.arg(bundle)),
            qPrintable(run.errors));
        // The message neither offers to create a library nor blames the password.
        QVERIFY2(!run.errors.contains("create") && !run.errors.contains("does not open with that password"),
            qPrintable(run.errors));
        QCOMPARE(run.output, QString());
        // The failing command changed no file of the bundle.
        QCOMPARE(files(), before);
    }

    // A quick entry saved by an import that stopped before taking it out of the exchange store is
    // no longer waiting.
    void statsCountsOnlyQuickEntriesNotImported()
    {
        {
            NoteManager manager;
            QVERIFY(manager.createDatabase(Password));
            RealmShare helper(Password);
            QVERIFY(helper.openShare() && helper.writeSharedNote("saved", QString(), false, QString(), 0, 0));
            // The exchange identifier of the one waiting entry, which the save below names.
            const std::optional<QSet<QString>> identifiers = helper.sharedNoteIdentifiers();
            QVERIFY(identifiers && identifiers->size() == 1);
            const QDateTime now = QDateTime::currentDateTimeUtc();
            SaveRequest request;
            // Saved as the import of that waiting entry, while the entry itself stays in the
            // exchange store, as after an import that stopped midway.
            request.addImportedNote(
                Note::initWithNewIdentifier(*manager.journals().unfiledFolderIdentifier(), "saved", "saved", now, now,
                    now, "UTC", false, QString(), 0, 0, QByteArray("saved"), Paperclips(), TagAssignmentLog()),
                *identifiers->cbegin());
            QVERIFY(manager.executeSaveRequest(request));
            // A second entry that no import has taken.
            QVERIFY(helper.writeSharedNote("still waiting", QString(), false, QString(), 0, 0));
        }
        const Run run = runTool({ "stats" });
        QCOMPARE(run.exitCode, 0);
        // One entry and one waiting: the entry already saved is not counted as waiting as well.
        QCOMPARE(run.output, QStringLiteral("journals 3\nentries 1\ntags 0\nwaiting quick entries 1\n"));
    }

    // A read of the tool finds the damage while the read of every page goes on: the tool ends only
    // after that read, before the crypto library goes at exit.
    void statsEndsCleanlyOnADamagedLibrary()
    {
        QString database;
        {
            NoteManager manager;
            QVERIFY(manager.createDatabase(Password));
            database = *manager.realmStorePath();
            SaveRequest request;
            const QDateTime now = QDateTime::currentDateTimeUtc();
            // 200 entries of about 20000 characters each, one letter repeated, running from 'a' to
            // 'z' over and over; the first 20 characters are the name.
            for (int i = 0; i < 200; ++i) {
                const QString text = QStringLiteral("entry %1 ").arg(i) + QString(20000, QLatin1Char('a' + i % 26));
                request.addNote(
                    Note::initWithNewIdentifier(*manager.journals().unfiledFolderIdentifier(), text.left(20), text, now,
                        now, now, "UTC", false, QString(), 0, 0, text.toUtf8(), Paperclips(), TagAssignmentLog()));
            }
            QVERIFY(manager.executeSaveRequest(request));
        }
        {
            NoteManager settle;
            QVERIFY(settle.openDatabase(Password));
            QVERIFY(settle.waitUntilFoundWhole());
        }
        // Among the first entries' texts, which the count reads long before the page read is over.
        QFile file(database);
        // The page a tenth of the way into the file, plus 1000: for 100 pages, 100 / 10 * 4096 +
        // 1000 = 41960.
        const qint64 offset = file.size() / 4096 / 10 * 4096 + 1000;
        char byte = 0;
        QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(offset) && file.getChar(&byte) && file.seek(offset)
            && file.putChar(char(byte ^ 4)));
        file.close();

        // Ten runs, each of which must fail and name the database file.
        for (int i = 0; i < 10; ++i) {
            const Run run = runTool({ "stats" }, Password.toUtf8() + "\n");
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(run.errors.contains("larkway-devtool: damaged: \"" + database + "\""), qPrintable(run.errors));
        }
    }

    // Helpers in other processes write and announce quick entries while this process imports on
    // every announcement: each entry arrives exactly once.
    void quickEntriesFromOtherProcessesArriveExactlyOnce()
    {
        NoteManager manager;
        QVERIFY(manager.createDatabase(Password));
        QObject receiver;
        int announcements = 0;
        // Each announcement from another process starts an import at once in this process and is
        // counted.
        QVERIFY(RealmShareNotifications::observeNoteSavedInHelperApplication(&receiver, [&] {
            ++announcements;
            manager.importSharedNotes();
        }));

        constexpr int writers = 8;
        QList<QProcess *> processes;
        QStringList expected;
        // Eight writers start at once, each with a name of its own, while this process runs its
        // event loop.
        for (int i = 0; i < writers; ++i) {
            expected << QStringLiteral("quick entry %1").arg(i);
            processes << startTool({ "quick-entry", expected.last() }, {}, this);
        }
        const auto allFinished = [&] {
            for (QProcess *process : processes) {
                if (process->state() != QProcess::NotRunning)
                    return false;
            }
            return true;
        };
        // QTRY_VERIFY_WITH_TIMEOUT runs the event loop while it waits, so announcements are
        // handled during the 60 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(allFinished(), 60000);
        for (QProcess *process : processes)
            QCOMPARE(process->exitCode(), 0);
        // One announcement per writer, within 10 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(announcements, writers, 10000);
        // The last import must end before the entries are read.
        QTRY_VERIFY_WITH_TIMEOUT(!manager.isImporting(), 30000);

        QStringList imported;
        for (const Note &note : manager.entries().allNotes().value_or(QList<Note>()))
            imported << note.summary;
        imported.sort();
        // The names were built as "quick entry 0" to "quick entry 7", already in sorted order, so
        // both lists can be compared whole.
        QCOMPARE(imported, expected);
        RealmShare share(Password);
        QVERIFY(share.openShare());
        QCOMPARE(share.sharedNoteCount(), 0);
    }
};

// Makes the application and runs each private slot, with init before each one.
QTEST_MAIN(tst_DevTool)
#include "tst_DevTool.moc"
