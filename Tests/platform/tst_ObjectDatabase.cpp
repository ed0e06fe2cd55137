// SPDX-License-Identifier: MIT
#include "platform/ObjectDatabase.h"
#include "platform/TextCollation.h"
#include "platform/WriteTransaction.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <sqlcipher/sqlite3.h>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <malloc.h>

namespace {

// A record class with one property of every kind.
class Book : public Record
{
public:
    // Declared as the primary key in recordClass, so add refuses a second record with the same
    // identifier unless asked to update.
    QString identifier;
    QString title;
    QString shelf;
    // Starts at the epoch in UTC, so a record that never sets it still holds a valid QDateTime.
    QDateTime published = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    bool favorite = false;
    double rating = 0;
    qint64 pages = 0;

    // Maps each property name to its member, gives title the Name text order, and makes identifier
    // the primary key with an index over shelf and published. namesSortWithTheNameCollation shows
    // Name order sorting case-insensitively, accent-aware, with equality still exact.
    static const RecordClass<Book> &recordClass()
    {
        // A function-local static is built once on first call. configuration() keeps its address
        // in the schema list, so the object must outlive every open database.
        static const RecordClass<Book> cls = RecordClass<Book>(QStringLiteral("Book"))
                                                 .property(QStringLiteral("identifier"), &Book::identifier)
                                                 .property(QStringLiteral("title"), &Book::title, TextOrder::Name)
                                                 .property(QStringLiteral("shelf"), &Book::shelf)
                                                 .property(QStringLiteral("published"), &Book::published)
                                                 .property(QStringLiteral("favorite"), &Book::favorite)
                                                 .property(QStringLiteral("rating"), &Book::rating)
                                                 .property(QStringLiteral("pages"), &Book::pages)
                                                 .primaryKey(QStringLiteral("identifier"))
                                                 .index({ QStringLiteral("shelf"), QStringLiteral("published") });
        return cls;
    }
};

// A record class without primary key, holding optional data.
class Parcel : public Record
{
public:
    // std::optional keeps "no payload" apart from an empty array. valuesRoundTrip reads back
    // nullopt, an empty array and three bytes as three different values.
    std::optional<QByteArray> payload;

    // No primaryKey call, so stored parcels are told apart only by row id, as
    // recordsWithoutPrimaryKeyAreKeptByRow relies on.
    static const RecordClass<Parcel> &recordClass()
    {
        static const RecordClass<Parcel> cls
            = RecordClass<Parcel>(QStringLiteral("Parcel")).property(QStringLiteral("payload"), &Parcel::payload);
        return cls;
    }
};

// Same table name as Book, other columns: a file written with Book would need a migration.
class BookWithSubtitle : public Record
{
public:
    QString identifier;
    QString subtitle;

    static const RecordClass<BookWithSubtitle> &recordClass()
    {
        // The table name is "Book" but the columns are different. Opening a file written with Book
        // under this class fails with SchemaMismatch rather than changing the table.
        static const RecordClass<BookWithSubtitle> cls
            = RecordClass<BookWithSubtitle>(QStringLiteral("Book"))
                  .property(QStringLiteral("identifier"), &BookWithSubtitle::identifier)
                  .property(QStringLiteral("subtitle"), &BookWithSubtitle::subtitle)
                  .primaryKey(QStringLiteral("identifier"));
        return cls;
    }
};

// 64 bytes of one character. A key of 32 bytes is refused with InvalidKey, as
// openFailsWithTheWrongKey shows.
QByteArray key(char fill)
{
    return QByteArray(64, fill);
}

// Builds the settings for a database at path with Book and Parcel as its schema. An empty
// encryptionKey yields a plain SQLite file that the sqlite3 tool can read.
DatabaseConfiguration configuration(const QString &path, const QByteArray &encryptionKey = key('k'))
{
    return { path, SecureBytes(encryptionKey), { &Book::recordClass(), &Parcel::recordClass() } };
}

// Fields not passed here keep Book's defaults: epoch date, not favourite, rating 0.
Book book(const QString &identifier, const QString &title, const QString &shelf = QString(), qint64 pages = 0)
{
    Book b;
    b.identifier = identifier;
    b.title = title;
    b.shelf = shelf;
    b.pages = pages;
    return b;
}

// Keeps the list order, so comparing its result checks the order of the rows as well as their set.
QStringList identifiers(const QList<Book> &books)
{
    QStringList ids;
    for (const Book &b : books)
        ids << b.identifier;
    return ids;
}

}

// Each test function works on its own fresh database file inside m_dir, named by newPath.
class tst_ObjectDatabase : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Numbering for file names. It only grows, so no two tests share a file.
    int m_files = 0;

    // The pre-increment gives db1.sqlite, db2.sqlite and so on. Nothing is created on disk here.
    QString newPath() { return m_dir.filePath(QStringLiteral("db%1.sqlite").arg(++m_files)); }

    // Returns null after logging the error's description if the open fails.
    std::unique_ptr<ObjectDatabase> openNew(const QByteArray &encryptionKey = key('k'))
    {
        DatabaseError error;
        auto db = ObjectDatabase::open(configuration(newPath(), encryptionKey), &error);
        if (!db)
            qWarning() << error.description();
        return db;
    }

    // Adds the books in one committed write transaction.
    static void store(ObjectDatabase &db, QList<Book> books)
    {
        // A failing QVERIFY returns from store only. The failure is recorded and the calling test
        // function carries on.
        QVERIFY(db.beginWrite());
        for (Book &b : books)
            QVERIFY2(db.add(b), qPrintable(db.lastError().description()));
        QVERIFY(db.commitWrite());
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void encryptedFileHidesItsContent_data()
    {
        QTest::addColumn<bool>("encrypted");
        QTest::newRow("with a key") << true;
        // The control: the same checks do see a file written without a key.
        QTest::newRow("without a key") << false;
    }

    // A book whose title is a known string is written and the connection closed. The raw file then
    // shows the title and the "SQLite format 3" header only when no key was used. The sqlite3 tool
    // can read the table only then, and reopening with the same key reads the title back.
    void encryptedFileHidesItsContent()
    {
        QFETCH(bool, encrypted);
        const QString path = newPath();
        const QString secret = QStringLiteral("Zanzibar travel journal");
        {
            // The inner block ends the connection before the file's bytes are read.
            auto db = ObjectDatabase::open(configuration(path, encrypted ? key('s') : QByteArray()));
            QVERIFY(db);
            store(*db, { book(QStringLiteral("b1"), secret) });
        }

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes.contains(secret.toUtf8()), !encrypted);
        QCOMPARE(bytes.startsWith("SQLite format 3"), !encrypted);

        // A separate process with plain SQLite.
        QProcess sqlite;
        // The command-line sqlite3 is given no key, so on the encrypted file it exits non-zero and
        // prints "not a database" on standard error.
        sqlite.start(QStringLiteral("sqlite3"), { path, QStringLiteral("SELECT title FROM Book") });
        QVERIFY(sqlite.waitForFinished(10000));
        if (encrypted) {
            QVERIFY(sqlite.exitCode() != 0);
            QVERIFY(sqlite.readAllStandardError().contains("not a database"));
        } else {
            QCOMPARE(sqlite.exitCode(), 0);
            QCOMPARE(sqlite.readAllStandardOutput().trimmed(), secret.toUtf8());
        }

        auto reopened = ObjectDatabase::open(configuration(path, encrypted ? key('s') : QByteArray()));
        QVERIFY(reopened);
        QCOMPARE(reopened->objects<Book>().first()->title, secret);
    }

    void openFailsWithTheWrongKey_data()
    {
        QTest::addColumn<QByteArray>("writtenWith");
        QTest::addColumn<QByteArray>("openedWith");
        QTest::addColumn<int>("code");
        // Every wrong key on a well-formed key size is found only when the file is read, as
        // SQLITE_NOTADB. This includes a key that differs only in its last byte, a missing key and
        // a key on a plain file.
        QTest::newRow("other key") << key('a') << key('b') << int(SQLITE_NOTADB);
        QTest::newRow("key differs in its last byte") << key('a') << key('a').replace(63, 1, "b") << int(SQLITE_NOTADB);
        QTest::newRow("encrypted file, no key") << key('a') << QByteArray() << int(SQLITE_NOTADB);
        QTest::newRow("plain file, a key") << QByteArray() << key('a') << int(SQLITE_NOTADB);
        // A 32-byte key is refused as InvalidKey, which sets it apart from the file-level NOTADB
        // cases.
        QTest::newRow("key of 32 bytes") << key('a') << QByteArray(32, 'a') << int(DatabaseError::InvalidKey);
    }

    // Writes one book with one key and opens the file with another. It checks the error's code,
    // path and description prefix, then shows the file still opens with the first key and still
    // holds its book.
    void openFailsWithTheWrongKey()
    {
        QFETCH(QByteArray, writtenWith);
        QFETCH(QByteArray, openedWith);
        QFETCH(int, code);
        const QString path = newPath();
        // The unique_ptr from open is a temporary that dies at the end of the statement, so the
        // writing connection is closed before the failing open.
        store(*ObjectDatabase::open(configuration(path, writtenWith)), { book(QStringLiteral("b1"), QStringLiteral("t")) });

        DatabaseError error;
        QVERIFY(!ObjectDatabase::open(configuration(path, openedWith), &error));
        QCOMPARE(error.code, code);
        QCOMPARE(error.path, path);
        QVERIFY(error.description().startsWith(QStringLiteral("Error Domain=ObjectDatabase Code=%1 \"").arg(code)));

        // The failed attempt changed nothing.
        auto db = ObjectDatabase::open(configuration(path, writtenWith));
        QVERIFY(db);
        QCOMPARE(db->objects<Book>().count(), 1);
    }

    void openCreatesOrRefusesTheFile()
    {
        // A missing file in an existing directory is created, with every configured table.
        const QString path = newPath();
        QVERIFY(!QFile::exists(path));
        auto db = ObjectDatabase::open(configuration(path));
        QVERIFY(db);
        QVERIFY(QFile::exists(path));
        QCOMPARE(db->objects<Book>().count(), 0);
        QCOMPARE(db->objects<Parcel>().count(), 0);

        // An empty file is a new database too.
        const QString emptyPath = newPath();
        QFile empty(emptyPath);
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        QVERIFY(ObjectDatabase::open(configuration(emptyPath)));

        DatabaseError error;
        // The directory does not exist. Only the low byte is compared because the code may carry
        // an extended SQLite result code on top of CANTOPEN.
        QVERIFY(!ObjectDatabase::open(configuration(m_dir.filePath(QStringLiteral("missing/db.sqlite"))), &error));
        QCOMPARE(error.code & 0xff, int(SQLITE_CANTOPEN));
        // An empty path is refused with plain SQLITE_CANTOPEN, with no extended bits.
        QVERIFY(!ObjectDatabase::open(configuration(QString()), &error));
        QCOMPARE(error.code, int(SQLITE_CANTOPEN));

        // A file that is no database.
        const QString junkPath = newPath();
        QFile junk(junkPath);
        QVERIFY(junk.open(QIODevice::WriteOnly));
        // 8192 bytes of 'j' have no database header, so the open fails with NOTADB instead of
        // treating the file as new, as an empty file is.
        junk.write(QByteArray(8192, 'j'));
        junk.close();
        QVERIFY(!ObjectDatabase::open(configuration(junkPath), &error));
        QCOMPARE(error.code, int(SQLITE_NOTADB));
    }

    void openRefusesATableThatNeedsAMigration()
    {
        const QString path = newPath();
        store(*ObjectDatabase::open(configuration(path)), { book(QStringLiteral("b1"), QStringLiteral("t")) });
        DatabaseError error;
        // The refused open leaves the file as it was; the next line opens it again with Book.
        QVERIFY(!ObjectDatabase::open({ path, SecureBytes(key('k')), { &BookWithSubtitle::recordClass() } }, &error));
        QCOMPARE(error.code, int(DatabaseError::SchemaMismatch));
        QVERIFY(ObjectDatabase::open(configuration(path)));
    }

    // An open that may not write yet changes nothing in the file: a class's missing table waits for
    // makeMissingTables.
    void missingTablesWaitForMakeMissingTables()
    {
        const QString path = newPath();
        store(*ObjectDatabase::open({ path, SecureBytes(key('k')), { &Book::recordClass() } }),
            { book(QStringLiteral("b1"), QStringLiteral("t")) });
        // Reads the main file and its -wal file together, skipping a file that is not there, so a
        // write landing in either one changes the result.
        const auto bytes = [&path] {
            QByteArray all;
            for (const QString &name : { path, path + QStringLiteral("-wal") }) {
                QFile file(name);
                if (file.open(QIODevice::ReadOnly))
                    all += file.readAll();
            }
            return all;
        };
        const QByteArray before = bytes();

        DatabaseConfiguration quiet = configuration(path);
        // With this flag off the open does not create Parcel's table. Reads of Parcel fail with
        // "no such table" and the file's bytes stay the same.
        quiet.createsMissingTables = false;
        const std::unique_ptr<ObjectDatabase> db = ObjectDatabase::open(quiet);
        QVERIFY(db);
        QCOMPARE(db->objects<Book>().count(), 1);
        // A missing table makes first() empty and records the SQLite message in lastError.
        QVERIFY(!db->objects<Parcel>().first());
        QVERIFY2(db->lastError().message.contains(QStringLiteral("no such table")), qPrintable(db->lastError().message));
        QCOMPARE(bytes(), before);

        // makeMissingTables creates the Parcel table on demand. Only then can a parcel be added,
        // and the file's bytes change.
        QVERIFY(db->makeMissingTables());
        Parcel parcel;
        QVERIFY(db->beginWrite() && db->add(parcel) && db->commitWrite());
        QCOMPARE(db->objects<Parcel>().count(), 1);
        QVERIFY(bytes() != before);

        // A differing table still fails such an open.
        DatabaseError error;
        QVERIFY(!ObjectDatabase::open({ path, SecureBytes(key('k')), { &BookWithSubtitle::recordClass() }, 5000, false,
                                          true, false },
            &error));
        QCOMPARE(error.code, int(DatabaseError::SchemaMismatch));
    }

    void valuesRoundTrip()
    {
        auto db = openNew();
        Book b = book(QStringLiteral("b1"), QStringLiteral("Ünïcödé 日記 \U0001F600 'quoted' \"double\""));
        // Milliseconds survive the round trip; published comes back equal to the millisecond.
        b.published = QDateTime::fromMSecsSinceEpoch(1717171717123, Qt::UTC);
        b.favorite = true;
        b.rating = -37.123456789012;
        // The smallest qint64 is read back unchanged.
        b.pages = std::numeric_limits<qint64>::min();
        Parcel none, empty, full;
        empty.payload = QByteArray();
        full.payload = QByteArray("\x00\x01\xff", 3);

        // A surrogate out of its pair is stored as "?".
        Book unpaired
            = book(QStringLiteral("b2"), QStringLiteral("a") + QChar(0xd800) + QStringLiteral("b") + QChar(0xdc00));

        QVERIFY(db->beginWrite());
        QVERIFY(db->add(b));
        QVERIFY(db->add(unpaired));
        // isStored turns true once add succeeds, before the commit.
        QVERIFY(!none.isStored());
        QVERIFY(db->add(none) && db->add(empty) && db->add(full));
        QVERIFY(none.isStored());
        QVERIFY(db->commitWrite());

        const QList<Book> books = db->objects<Book>().toList();
        QCOMPARE(books.size(), 2);
        // Both unpaired surrogates, the high one before 'b' and the low one at the end, come back
        // as '?'.
        QCOMPARE(books.at(1).title, QStringLiteral("a?b?"));
        const Book read = books.first();
        QCOMPARE(read.title, b.title);
        QCOMPARE(read.published, b.published);
        QCOMPARE(read.favorite, true);
        QCOMPARE(read.rating, b.rating);
        QCOMPARE(read.pages, b.pages);
        const QList<Parcel> parcels = db->objects<Parcel>().toList();
        QCOMPARE(parcels.size(), 3);
        // Parcels come back in insertion order: none, then empty, then full.
        QVERIFY(!parcels.at(0).payload);
        QVERIFY(parcels.at(1).payload && parcels.at(1).payload->isEmpty());
        QCOMPARE(*parcels.at(2).payload, *full.payload);
    }

    void predicatesFilter_data()
    {
        QTest::addColumn<QList<Predicate>>("predicates");
        QTest::addColumn<QStringList>("expected");
        QStringList many;
        for (int i = 0; i < 1200; ++i)
            many << QStringLiteral("x%1").arg(i);
        // The stored rows, set up in predicatesFilter: b1 red/100, b2 blue/300, b3 red/200, b4
        // blue/100 favourite, b5 empty shelf/300.
        QTest::newRow("equal") << QList { Predicate::equal("shelf", "red") } << QStringList { "b1", "b3" };
        // Shelf has no Name order, so the match is byte-exact and "RED" finds nothing.
        QTest::newRow("equal is exact") << QList { Predicate::equal("shelf", "RED") } << QStringList();
        QTest::newRow("not equal") << QList { Predicate::notEqual("shelf", "red") } << QStringList { "b2", "b4", "b5" };
        QTest::newRow("equal integer") << QList { Predicate::equalInteger("pages", 300) } << QStringList { "b2", "b5" };
        // A bool property is compared as the integer 1.
        QTest::newRow("equal Boolean") << QList { Predicate::equalInteger("favorite", 1) } << QStringList { "b4" };
        // Results keep insertion order, not the order of the list, and a value with no row
        // ("nope") is simply not matched.
        QTest::newRow("in") << QList { Predicate::in("identifier", { "b5", "b1", "nope" }) } << QStringList { "b1", "b5" };
        // An empty list matches no row.
        QTest::newRow("in, empty list") << QList { Predicate::in("identifier", {}) } << QStringList();
        // 1200 unmatched values plus b4, b2 and a repeated b4. The answer is b2 then b4, once
        // each, in insertion order.
        QTest::newRow("in, long list") << QList { Predicate::in("identifier", many + QStringList { "b4", "b2", "b4" }) }
                                       << QStringList { "b2", "b4" };
        QTest::newRow("two long lists")
            << QList { Predicate::in("identifier", many + QStringList { "b1", "b2", "b3" }),
                       Predicate::in("shelf", many + QStringList { "red" }) }
            << QStringList { "b1", "b3" };
        // isEmpty matches the empty string, so only b5 is returned.
        QTest::newRow("is empty") << QList { Predicate::isEmpty("shelf") } << QStringList { "b5" };
        // Predicates are ANDed. b2 has 300 pages but a blue shelf, leaving b5.
        QTest::newRow("all must hold") << QList { Predicate::notEqual("shelf", "blue"), Predicate::equalInteger("pages", 300) }
                                       << QStringList { "b5" };
        // The value is bound as text, so the quote and OR are compared literally and match
        // nothing.
        QTest::newRow("a value is never SQL") << QList { Predicate::equal("shelf", "red' OR '1'='1") } << QStringList();
    }

    // The same filters go through toList, count, first and forEach, each of which must give the
    // same rows in the same order.
    void predicatesFilter()
    {
        QFETCH(QList<Predicate>, predicates);
        QFETCH(QStringList, expected);
        auto db = openNew();
        Book b4 = book("b4", "d", "blue", 100);
        b4.favorite = true;
        store(*db, { book("b1", "a", "red", 100), book("b2", "b", "blue", 300), book("b3", "c", "red", 200), b4,
                     book("b5", "e", "", 300) });

        Query<Book> query = db->objects<Book>();
        for (const Predicate &p : predicates)
            query = query.where(p);
        QVERIFY(!query.error());
        QCOMPARE(identifiers(query.toList()), expected);
        QCOMPARE(query.count(), expected.size());
        QCOMPARE(query.first().has_value(), !expected.isEmpty());
        QStringList walked;
        // Returning true from the callback asks for the next record. forEach itself answers true
        // when the walk ends without error.
        QVERIFY(query.forEach([&](const Book &b) {
            walked << b.identifier;
            return true;
        }));
        QCOMPARE(walked, expected);
    }

    void badKeysFailWithoutRunning_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("unknown property in a predicate") << int(DatabaseError::UnknownProperty);
        QTest::newRow("SQL as a sort key") << int(DatabaseError::UnknownProperty);
        QTest::newRow("SQL as a projection") << int(DatabaseError::UnknownProperty);
        QTest::newRow("text compared with an integer") << int(DatabaseError::PropertyTypeMismatch);
        QTest::newRow("integer compared with a text") << int(DatabaseError::PropertyTypeMismatch);
        QTest::newRow("row id is no property") << int(DatabaseError::UnknownProperty);
    }

    // Each bad key is caught when the query is built, so query.error() is set before anything
    // runs. Running it then logs "query not run", and count gives nullopt rather than 0. toList is
    // empty, and remove inside a transaction gives -1 and deletes nothing.
    void badKeysFailWithoutRunning()
    {
        QFETCH(int, code);
        auto db = openNew();
        store(*db, { book("b1", "a", "red"), book("b2", "b", "blue") });
        const QByteArray tag = QTest::currentDataTag();
        Query<Book> query = db->objects<Book>();
        if (tag == "unknown property in a predicate")
            query = query.where(Predicate::equal("colour", "red"));
        else if (tag == "SQL as a sort key")
            query = query.sorted("title; DROP TABLE Book; --");
        else if (tag == "SQL as a projection")
            query = query.only({ "title", "(SELECT 1)" });
        else if (tag == "text compared with an integer")
            query = query.where(Predicate::equalInteger("shelf", 1));
        else if (tag == "integer compared with a text")
            query = query.where(Predicate::in("pages", { "1" }));
        else
            query = query.sorted("rowid");

        QVERIFY(query.error());
        QCOMPARE(query.error()->code, code);
        // ignoreMessage must come before the call that warns, one call for each expected warning.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^ObjectDatabase: query not run"));
        // nullopt means the count could not be taken. An empty table would give 0.
        QCOMPARE(query.count(), std::nullopt); // a failure, not "no rows"
        QCOMPARE(db->lastError().code, code);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^ObjectDatabase: query not run"));
        QVERIFY(query.toList().isEmpty());
        QVERIFY(db->beginWrite());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^ObjectDatabase: query not run"));
        QCOMPARE(db->remove(query), -1);
        QVERIFY(db->commitWrite());
        QCOMPARE(db->objects<Book>().count(), 2);
    }

    // The schema holds only Parcel. Reading or adding a Book fails with UnknownClass, and
    // cancelWrite ends the transaction begun for the add.
    void classesOutsideTheSchemaAreRefused()
    {
        auto db = ObjectDatabase::open({ newPath(), SecureBytes(key('k')), { &Parcel::recordClass() } });
        QVERIFY(db);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^ObjectDatabase: query not run"));
        QCOMPARE(db->objects<Book>().count(), std::nullopt);
        QCOMPARE(db->lastError().code, int(DatabaseError::UnknownClass));
        QVERIFY(db->beginWrite());
        Book b = book("b1", "a");
        QVERIFY(!db->add(b));
        QCOMPARE(db->lastError().code, int(DatabaseError::UnknownClass));
        db->cancelWrite();
    }

    // Ties keep insertion order in both directions. Pages are b1 2, b2 1, b3 2, b4 1. Ascending
    // gives b2, b4, b1, b3; descending gives b1, b3, b2, b4, so the ties are not reversed.
    void insertionOrderBreaksEveryTie()
    {
        auto db = openNew();
        store(*db, { book("b1", "x", "s", 2), book("b2", "y", "s", 1), book("b3", "z", "s", 2), book("b4", "w", "s", 1) });
        QCOMPARE(identifiers(db->objects<Book>().toList()), (QStringList { "b1", "b2", "b3", "b4" }));
        QCOMPARE(identifiers(db->objects<Book>().sorted("pages").toList()), (QStringList { "b2", "b4", "b1", "b3" }));
        QCOMPARE(identifiers(db->objects<Book>().sorted("pages", false).toList()), (QStringList { "b1", "b3", "b2", "b4" }));
        // Every shelf is "s", so the first key ties for all rows and the descending page order
        // decides, with insertion order breaking what is left.
        QCOMPARE(identifiers(db->objects<Book>().sorted({ { "shelf", true }, { "pages", false } }).toList()),
                 (QStringList { "b1", "b3", "b2", "b4" }));
        QCOMPARE(db->objects<Book>().sorted("pages").first()->identifier, QStringLiteral("b2"));

        // Add with update overwrites in place; an unknown primary key is inserted at the end.
        QVERIFY(db->beginWrite());
        Book changed = book("b2", "y2", "s", 9);
        // The update flag replaces b2 where it stands, so it keeps its place between b1 and b3.
        QVERIFY(db->add(changed, true));
        Book fresh = book("b5", "v", "s", 0);
        QVERIFY(db->add(fresh, true));
        QVERIFY(db->commitWrite());
        const QList<Book> all = db->objects<Book>().toList();
        QCOMPARE(identifiers(all), (QStringList { "b1", "b2", "b3", "b4", "b5" }));
        QCOMPARE(all.at(1).title, QStringLiteral("y2"));
        QCOMPARE(all.at(1).pages, 9);
    }

    // A taken key fails the add with SQLITE_CONSTRAINT_PRIMARYKEY. The transaction still commits,
    // and the first title is kept.
    void insertWithoutUpdateRefusesATakenKey()
    {
        auto db = openNew();
        store(*db, { book("b1", "first") });
        QVERIFY(db->beginWrite());
        Book duplicate = book("b1", "second");
        QVERIFY(!db->add(duplicate));
        QCOMPARE(db->lastError().code, int(SQLITE_CONSTRAINT_PRIMARYKEY));
        QVERIFY(db->commitWrite());
        QCOMPARE(db->objects<Book>().first()->title, QStringLiteral("first"));
        QCOMPARE(db->objects<Book>().count(), 1);
    }

    // Without a primary key a parcel is found by the row id it was given when stored. A parcel
    // never stored cannot be removed (MissingIdentity). Read-back parcels carry their row id, so
    // they can be updated and removed.
    void recordsWithoutPrimaryKeyAreKeptByRow()
    {
        auto db = openNew();
        QVERIFY(db->beginWrite());
        Parcel a, b, c;
        a.payload = "a";
        b.payload = "b";
        c.payload = "c";
        QVERIFY(db->add(a) && db->add(b) && db->add(c));
        Parcel unstored;
        QVERIFY(!db->remove(unstored));
        QCOMPARE(db->lastError().code, int(DatabaseError::MissingIdentity));
        QVERIFY(db->commitWrite());

        QList<Parcel> parcels = db->objects<Parcel>().toList();
        QVERIFY(db->beginWrite());
        parcels[0].payload = "A";
        QVERIFY(db->add(parcels[0], true));
        QVERIFY(db->remove(parcels[1]));
        // The row is already gone, so a second remove of the same record answers false.
        QVERIFY(!db->remove(parcels[1]));
        QVERIFY(db->commitWrite());

        QStringList payloads;
        for (const Parcel &p : db->objects<Parcel>().toList())
            payloads << QString::fromLatin1(*p.payload);
        QCOMPARE(payloads, (QStringList { "A", "c" }));
    }

    void removeByRecordAndByQuery()
    {
        auto db = openNew();
        store(*db, { book("b1", "a", "red"), book("b2", "b", "blue"), book("b3", "c", "red") });
        QVERIFY(db->beginWrite());
        // A freshly built record with only the key set is enough, since the primary key names the
        // row. A second remove answers false.
        QVERIFY(db->remove(book("b2", "")));
        QVERIFY(!db->remove(book("b2", "")));
        // Removing by query answers the number of rows deleted: here b1 and b3.
        QCOMPARE(db->remove(db->objects<Book>().where(Predicate::equal("shelf", "red"))), 2);
        QVERIFY(db->commitWrite());
        QCOMPARE(db->objects<Book>().count(), 0);
    }

    // setText writes one text value into every row a query matches and answers the row count. It
    // answers -1 outside a transaction, for an unknown property or for a non-text property, each
    // with its own error code.
    void setTextChangesEveryMatchInPlace()
    {
        auto db = openNew();
        store(*db, { book("b1", "a", "red"), book("b2", "b", "blue"), book("b3", "c", "red") });
        const Query<Book> red = db->objects<Book>().where(Predicate::equal("shelf", "red"));
        QCOMPARE(db->setText(red, "shelf", "green"), -1);
        QCOMPARE(db->lastError().code, int(DatabaseError::NoWriteTransaction));
        QVERIFY(db->beginWrite());
        QCOMPARE(db->setText(red, "nothing", "green"), -1);
        QCOMPARE(db->lastError().code, int(DatabaseError::UnknownProperty));
        QCOMPARE(db->setText(red, "pages", "green"), -1);
        QCOMPARE(db->lastError().code, int(DatabaseError::PropertyTypeMismatch));
        QCOMPARE(db->setText(red, "shelf", "green"), 2);
        QVERIFY(db->commitWrite());
        // Insertion order kept, the other properties untouched, the index follows.
        const QList<Book> all = db->objects<Book>().toList();
        QCOMPARE(identifiers(all), (QStringList { "b1", "b2", "b3" }));
        QCOMPARE(all.at(2).title, QStringLiteral("c"));
        QCOMPARE(identifiers(db->objects<Book>().where(Predicate::equal("shelf", "green")).toList()),
            (QStringList { "b1", "b3" }));
        QCOMPARE(db->objects<Book>().where(Predicate::equal("shelf", "red")).count(), 0);
    }

    // One row's value goes to another within the database; a row that is not there changes nothing.
    void copyValueTakesTheValueOfAnotherRow()
    {
        auto db = openNew();
        // 13 characters repeated 100000 times: a 1,300,000-character title.
        const QString longTitle = QString(QStringLiteral("a long title ")).repeated(100000);
        store(*db, { book("b1", longTitle, "red", 7), book("b2", "b", "blue", 9) });
        const QList<Book> stored = db->objects<Book>().toList();
        const Book &from = stored.at(0);
        const Book &to = stored.at(1);
        // Copies b1's title into b2's row. It fails first outside a transaction, then for an
        // unknown property, then for a source row id not in the table.
        QVERIFY(!db->copyValue(to, "title", from.rowId()));
        QCOMPARE(db->lastError().code, int(DatabaseError::NoWriteTransaction));
        QVERIFY(db->beginWrite());
        QVERIFY(!db->copyValue(to, "nothing", from.rowId()));
        QCOMPARE(db->lastError().code, int(DatabaseError::UnknownProperty));
        // Adding the two stored row ids gives an id used by neither stored row, so the copy fails
        // with MissingRow.
        QVERIFY(!db->copyValue(to, "title", from.rowId() + to.rowId()));
        QCOMPARE(db->lastError().code, int(DatabaseError::MissingRow));
        // The target was never stored and so has no row to write to.
        QVERIFY(!db->copyValue(book("b3", "never stored"), "title", from.rowId()));
        QVERIFY(db->copyValue(to, "title", from.rowId()));
        QVERIFY(db->commitWrite());
        const QList<Book> all = db->objects<Book>().toList();
        QCOMPARE(identifiers(all), (QStringList { "b1", "b2" }));
        QCOMPARE(all.at(1).title, longTitle);
        QCOMPARE(all.at(1).shelf, QStringLiteral("blue"));
        QCOMPARE(all.at(1).pages, 9);
        QCOMPARE(all.at(0).title, longTitle);
    }

    void onlyLoadsTheNamedProperties()
    {
        auto db = openNew();
        Book b = book("b1", "title", "red", 42);
        b.favorite = true;
        store(*db, { b });
        // Properties left out of only() keep their defaults in the loaded record, such as empty
        // identifier and title.
        const Book partial = *db->objects<Book>().only({ "pages", "favorite" }).first();
        QCOMPARE(partial.pages, 42);
        QVERIFY(partial.favorite);
        QVERIFY(partial.identifier.isEmpty());
        QVERIFY(partial.title.isEmpty());
    }

    // The size of a text or of data comes from its row's header, whatever its length; a row without
    // one (none there, null data, a number) answers -1.
    void valueSizesComeWithoutTheValues()
    {
        // Sizes are in bytes of stored text. 3,000,000 é characters take two UTF-8 bytes each,
        // giving 6,000,000.
        auto db = openNew();
        store(*db, { book("b1", ""), book("b2", "abc"), book("b3", QString(3'000'000, QChar(0xe9))) });
        QList<qint64> rows;
        for (const Book &stored : db->objects<Book>().only({ "identifier" }).toList())
            rows << stored.rowId();
        // An id 100 past the last one has no row, so it answers -1.
        rows << rows.last() + 100;
        QCOMPARE(db->valueSizes<Book>(rows, "title").value_or(QList<qint64>()),
            (QList<qint64> { 0, 3, 6'000'000, -1 }));
        // An integer property has no text or data size, so every row answers -1.
        QCOMPARE(db->valueSizes<Book>(rows, "pages").value_or(QList<qint64>()), (QList<qint64> { -1, -1, -1, -1 }));
        // An unknown property gives nullopt and UnknownProperty, not a list of -1s.
        QVERIFY(!db->valueSizes<Book>(rows, "nothing"));
        QCOMPARE(db->lastError().code, int(DatabaseError::UnknownProperty));

        QVERIFY(db->beginWrite());
        Parcel empty;
        Parcel full;
        full.payload = QByteArray(5000, 'x');
        QVERIFY(db->add(empty) && db->add(full));
        QVERIFY(db->commitWrite());
        // A parcel with no payload stores null data and answers -1. A 5000-byte payload answers
        // 5000.
        QCOMPARE(db->valueSizes<Parcel>({ empty.rowId(), full.rowId() }, "payload").value_or(QList<qint64>()),
            (QList<qint64> { -1, 5000 }));
    }

    // Ten books b0 to b9, odd ones on the red shelf; removing b0 and b9 leaves b1 to b8.
    // rowIdBounds gives the lowest and highest matching row ids. rowIdsBetween restricts a query
    // to an inclusive range of row ids.
    void rowIdSlicesCoverTheTableOnce()
    {
        auto db = openNew();
        QList<Book> books;
        for (int i = 0; i < 10; ++i)
            books << book(QStringLiteral("b%1").arg(i), QString(), i % 2 ? "red" : "blue", i);
        store(*db, books);
        QVERIFY(db->beginWrite());
        QVERIFY(db->remove(book("b0", "")));
        QVERIFY(db->remove(book("b9", "")));
        QVERIFY(db->commitWrite());

        std::optional<std::pair<qint64, qint64>> bounds;
        QVERIFY(db->objects<Book>().rowIdBounds(bounds));
        QVERIFY(bounds);
        QCOMPARE(bounds->second - bounds->first, 7); // b1..b8
        std::optional<std::pair<qint64, qint64>> red;
        QVERIFY(db->objects<Book>().where(Predicate::equal("shelf", "red")).rowIdBounds(red));
        // The red books are b1, b3, b5 and b7. Their bounds start at b1 and stop one id before b8.
        QVERIFY(red && red->first == bounds->first && red->second == bounds->second - 1); // b1..b7
        // No rows is an answer; a query that fails is a failure.
        std::optional<std::pair<qint64, qint64>> none = bounds;
        QVERIFY(db->objects<Book>().where(Predicate::equal("shelf", "green")).rowIdBounds(none));
        QVERIFY(!none);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^ObjectDatabase: query not run"));
        QVERIFY(!db->objects<Book>().where(Predicate::equal("nothing", "x")).rowIdBounds(none));
        QCOMPARE(db->lastError().code, int(DatabaseError::UnknownProperty));

        // Slices in row order, each with the other conditions, read from a read-only connection.
        DatabaseConfiguration readOnly = configuration(db->path());
        readOnly.readOnly = true;
        auto reader = ObjectDatabase::open(readOnly);
        QVERIFY(reader);
        // first + 4 is b5's id, so the inclusive ranges split the eight rows into two slices of
        // four.
        const qint64 middle = bounds->first + 4;
        QCOMPARE(identifiers(reader->objects<Book>().rowIdsBetween(bounds->first, middle - 1).toList()),
            (QStringList { "b1", "b2", "b3", "b4" }));
        QCOMPARE(identifiers(reader->objects<Book>().rowIdsBetween(middle, bounds->second).toList()),
            (QStringList { "b5", "b6", "b7", "b8" }));
        // In the upper slice the red books are b5 and b7. Sorting by pages descending puts b7 (7
        // pages) first.
        QCOMPARE(identifiers(reader->objects<Book>()
                                 .where(Predicate::equal("shelf", "red"))
                                 .rowIdsBetween(middle, bounds->second)
                                 .sorted("pages", false)
                                 .toList()),
            (QStringList { "b7", "b5" }));
        QCOMPARE(reader->objects<Book>().rowIdsBetween(bounds->second + 1, bounds->second + 100).count(), 0);

        // It writes nothing, and opens no file that is not there.
        QVERIFY(!reader->beginWrite());
        QVERIFY(!reader->isInWriteTransaction());
        QCOMPARE(db->objects<Book>().count(), 8);
        readOnly.path = newPath();
        QVERIFY(!ObjectDatabase::open(readOnly));
        QVERIFY(!QFile::exists(readOnly.path));
    }

    // A connection's page cache is what it is given: a read of every record of a file many times the
    // size of a small cache keeps within it, while SQLite's own cache grows to its 2 MiB.
    void pageCacheBoundsWhatAReadHolds_data()
    {
        QTest::addColumn<int>("cacheKib");
        QTest::addColumn<qint64>("leastGrowth");
        QTest::addColumn<qint64>("mostGrowth");
        // 0 leaves SQLite's default cache, and the peak growth lies between 1.5 and 4 MiB. A 256
        // KiB cache keeps the peak under 768 KiB, though the file holds about 6 MB of payloads.
        QTest::newRow("SQLite's own") << 0 << qint64(1536 * 1024) << qint64(4096 * 1024);
        QTest::newRow("256 KiB") << 256 << qint64(0) << qint64(768 * 1024);
    }

    void pageCacheBoundsWhatAReadHolds()
    {
        if (TestSupport::addressSanitizer)
            QSKIP("AddressSanitizer's allocator answers zero to mallinfo2()");
        QFETCH(int, cacheKib);
        QFETCH(qint64, leastGrowth);
        QFETCH(qint64, mostGrowth);
        QString path;
        {
            auto db = openNew();
            path = db->path();
            QVERIFY(db->beginWrite());
            for (int i = 0; i < 2000; ++i) {
                Parcel parcel;
                parcel.payload = QByteArray(3000, char('a' + i % 26));
                QVERIFY(db->add(parcel));
            }
            QVERIFY(db->commitWrite());
        }
        DatabaseConfiguration readOnly = configuration(path);
        readOnly.readOnly = true;
        readOnly.pageCacheKib = cacheKib;
        const auto heapInUse = [] {
            // uordblks counts heap bytes in use and hblkhd the bytes in mmapped blocks; together
            // they measure what the process holds.
            const struct mallinfo2 info = mallinfo2();
            return qint64(info.uordblks + info.hblkhd);
        };
        const qint64 before = heapInUse();
        auto reader = ObjectDatabase::open(readOnly);
        QVERIFY(reader);
        qint64 most = 0;
        int read = 0;
        // most keeps the highest growth over the baseline taken before open, sampled at every
        // record.
        QVERIFY(reader->objects<Parcel>().forEach([&](const Parcel &parcel) {
            read += parcel.payload && parcel.payload->size() == 3000;
            most = std::max(most, heapInUse() - before);
            return true;
        }));
        QCOMPARE(read, 2000);
        QVERIFY2(most >= leastGrowth && most <= mostGrowth, qPrintable(QString::number(most)));
    }

    // Reads of a file damaged under an open connection fail, and say so: a count, the row-id bounds
    // and a read are no empty answers. Damage goes to the damage handler too.
    void readsOfAFileSpoiltUnderTheConnectionFail_data()
    {
        QTest::addColumn<bool>("emptied");
        QTest::addColumn<bool>("damage");
        // Overwriting every byte is damage and reaches the handler. An emptied file also fails the
        // reads but is not reported as damage.
        QTest::newRow("garbage over every page") << false << true;
        QTest::newRow("file emptied") << true << false;
    }

    void readsOfAFileSpoiltUnderTheConnectionFail()
    {
        QFETCH(bool, emptied);
        QFETCH(bool, damage);
        auto db = openNew();
        store(*db, { book("b1", "a"), book("b2", "b") });
        QCOMPARE(db->objects<Book>().count(), 2);
        int damageReports = 0;
        db->setDamageHandler([&](const DatabaseError &) { ++damageReports; });

        QFile file(db->path());
        const qint64 size = file.size();
        // Truncate first. Then either write the old size back as 0x5a bytes, or leave the file
        // empty.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(emptied || file.write(QByteArray(size, '\x5a')) == size);
        file.close();

        QCOMPARE(db->objects<Book>().count(), std::nullopt);
        QVERIFY(db->lastError().code != 0);
        std::optional<std::pair<qint64, qint64>> bounds;
        // A failure leaves bounds unset and answers false, so an empty table and a broken read can
        // be told apart.
        QVERIFY(!db->objects<Book>().rowIdBounds(bounds));
        QVERIFY(!bounds);
        QVERIFY(!db->objects<Book>().forEach([](const Book &) { return true; }));
        QCOMPARE(db->lastError().meansDamage(), damage);
        QCOMPARE(damageReports > 0, damage);
    }

    // The read check fails the reads it names, records and aggregates alike, as the failure it
    // answers: a busy file's is no damage, an input/output error's is. Changes never ask it.
    void theReadCheckFailsTheReadsItNames()
    {
        // The read check sees each read's description and kind before it runs, and can fail it
        // with an error of its own. Here only queries whose first predicate is on shelf are
        // refused.
        auto db = openNew();
        store(*db, { book("b1", "a", "s"), book("b2", "b", "t") });
        int damageReports = 0;
        db->setDamageHandler([&](const DatabaseError &) { ++damageReports; });
        int failure = SQLITE_BUSY;
        QList<ObjectDatabase::ReadKind> asked;
        db->setReadCheck([&](const QueryDescription &query, ObjectDatabase::ReadKind kind) -> std::optional<DatabaseError> {
            asked << kind;
            if (query.predicates().isEmpty() || query.predicates().first().key() != QStringLiteral("shelf"))
                return std::nullopt;
            // The check gives no path. The error the database records carries its own file's path,
            // as checked below.
            return DatabaseError { failure, QStringLiteral("refused"), {} };
        });
        const Query<Book> onShelf = db->objects<Book>().where(Predicate::equal(QStringLiteral("shelf"), QStringLiteral("s")));

        // No predicates, so the check lets the aggregate pass and the count is 2.
        QCOMPARE(db->objects<Book>().count(), 2);
        QVERIFY(!onShelf.forEach([](const Book &) { return true; }));
        QCOMPARE(db->lastError().code, SQLITE_BUSY);
        QCOMPARE(db->lastError().path, db->path());
        QCOMPARE(onShelf.count(), std::nullopt);
        // SQLITE_BUSY fails the reads but is not damage, so the handler has not been called.
        QCOMPARE(damageReports, 0);
        failure = SQLITE_IOERR;
        QVERIFY(!onShelf.first());
        QCOMPARE(db->lastError().code, SQLITE_IOERR);
        // SQLITE_IOERR counts as damage and reaches the handler once.
        QCOMPARE(damageReports, 1);
        // Count, forEach, count, then first: aggregates and record reads are asked alternately,
        // one entry for each read.
        QCOMPARE(asked, (QList { ObjectDatabase::ReadKind::Aggregate, ObjectDatabase::ReadKind::Records,
                             ObjectDatabase::ReadKind::Aggregate, ObjectDatabase::ReadKind::Records }));

        asked.clear();
        QVERIFY(db->beginWrite());
        // A remove by query is a change, not a read, so the check is never asked and the row goes.
        QCOMPARE(db->remove(onShelf), 1);
        QVERIFY(db->commitWrite());
        QVERIFY(asked.isEmpty());
        db->setReadCheck({});
        // An empty function clears the check; the count then runs and finds the row gone.
        QCOMPARE(onShelf.count(), 0);
    }

    void namesSortWithTheNameCollation()
    {
        // The Name order follows the default locale, so it is fixed here and reset to C at the
        // end.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        auto db = openNew();
        const QStringList inserted { "Zebra", "apple", "Émile", "banana", "Apple", "eagle", "zoo" };
        QList<Book> books;
        for (int i = 0; i < inserted.size(); ++i)
            books << book(QStringLiteral("b%1").arg(i), inserted.at(i));
        store(*db, books);

        QStringList titles;
        for (const Book &b : db->objects<Book>().sorted("title").toList())
            titles << b.title;
        // Case-insensitive ("apple" and "Apple" tie and keep insertion order) and accent-aware.
        QCOMPARE(titles, (QStringList { "apple", "Apple", "banana", "eagle", "Émile", "Zebra", "zoo" }));

        // The views sort names in memory with the same order.
        QStringList inMemory = inserted;
        // stable_sort keeps ties in input order, matching the database's insertion-order tie
        // break.
        std::stable_sort(inMemory.begin(), inMemory.end(), TextCollation::lessThan);
        QCOMPARE(inMemory, titles);

        // Binary properties keep byte order, and equality stays exact.
        QCOMPARE(db->objects<Book>().where(Predicate::equal("title", "APPLE")).count(), 0);
        QLocale::setDefault(QLocale::c());
    }

    // Writes outside a transaction fail with NoWriteTransaction, and so does a commit with none
    // open. cancelWrite rolls back both an insert and an update. A WriteTransaction that goes out
    // of scope uncommitted rolls back too.
    void writesNeedATransactionAndRollBack()
    {
        auto db = openNew();
        Book outside = book("b0", "outside");
        QVERIFY(!db->add(outside));
        QCOMPARE(db->lastError().code, int(DatabaseError::NoWriteTransaction));
        QVERIFY(!db->remove(outside));
        QVERIFY(!db->commitWrite());
        QCOMPARE(db->lastError().code, int(DatabaseError::NoWriteTransaction));

        store(*db, { book("b1", "kept") });
        QVERIFY(db->beginWrite());
        QVERIFY(db->isInWriteTransaction());
        Book added = book("b2", "dropped");
        QVERIFY(db->add(added));
        Book renamed = book("b1", "renamed");
        QVERIFY(db->add(renamed, true));
        // b2 was inserted and b1 was updated in place, so the count inside the transaction is 2.
        QCOMPARE(db->objects<Book>().count(), 2); // reads inside the transaction see its changes
        db->cancelWrite();
        QVERIFY(!db->isInWriteTransaction());
        QCOMPARE(identifiers(db->objects<Book>().toList()), QStringList { "b1" });
        QCOMPARE(db->objects<Book>().first()->title, QStringLiteral("kept"));

        {
            WriteTransaction transaction(*db);
            QVERIFY(transaction.isActive());
            QVERIFY(db->add(added));
        } // not committed
        QCOMPARE(db->objects<Book>().count(), 1);
        {
            WriteTransaction transaction(*db);
            QVERIFY(db->add(added));
            QVERIFY(transaction.commit());
        }
        QCOMPARE(db->objects<Book>().count(), 2);
    }

    // The handler hears one value per write transaction that ends: true for a commit, false for a
    // cancel, an abandoned WriteTransaction, or one left open at close. A cancel with nothing open
    // adds nothing, so four values are heard.
    void theEndOfEveryWriteIsReported()
    {
        QList<bool> ended;
        {
            auto db = openNew();
            db->setWriteEndedHandler([&](bool committed) { ended << committed; });
            QVERIFY(db->beginWrite());
            QVERIFY(db->commitWrite());
            QVERIFY(db->beginWrite());
            db->cancelWrite();
            db->cancelWrite(); // no transaction: nothing to report
            { WriteTransaction abandoned(*db); }
            QVERIFY(db->beginWrite()); // still open when the database closes
        }
        QCOMPARE(ended, (QList<bool> { true, false, false, false }));
    }

    // A query holding a 601-value list is run inside a transaction that is then cancelled. Reused
    // afterwards, the same query still finds b2.
    void longListsWorkAfterARollback()
    {
        auto db = openNew();
        store(*db, { book("b1", "a"), book("b2", "b") });
        QStringList many;
        for (int i = 0; i < 600; ++i)
            many << QStringLiteral("x%1").arg(i);
        const Query<Book> query = db->objects<Book>().where(Predicate::in("identifier", many + QStringList { "b2" }));
        QVERIFY(db->beginWrite());
        QCOMPARE(query.count(), 1);
        db->cancelWrite();
        QCOMPARE(identifiers(query.toList()), QStringList { "b2" });
    }

    void aSecondWriterWaitsThenGivesUp()
    {
        const QString path = newPath();
        DatabaseConfiguration config = configuration(path);
        // With a 100 ms busy timeout, the second connection waits that long for the lock before
        // giving up.
        config.busyTimeoutMSecs = 100;
        auto first = ObjectDatabase::open(config);
        auto second = ObjectDatabase::open(config);
        QVERIFY(first && second);
        QVERIFY(first->beginWrite());
        QVERIFY(!second->beginWrite());
        // The low byte is SQLITE_BUSY, and the failed begin leaves no transaction open.
        QCOMPARE(second->lastError().code & 0xff, int(SQLITE_BUSY));
        QVERIFY(!second->isInWriteTransaction());
        Book b = book("b1", "t");
        QVERIFY(first->add(b));
        QVERIFY(first->commitWrite());
        // Once the first commits, the lock is free; the second connection begins and sees the
        // committed row.
        QVERIFY(second->beginWrite());
        QCOMPARE(second->objects<Book>().count(), 1);
        second->cancelWrite();
    }

    void nestedBeginStopsTheProgram()
    {
        // In the child run this branch beginWrites twice; the second call must stop the process.
        // The parent checks that the child crashed with the message and that its temporary folder
        // is gone.
        if (TestSupport::isTestChild()) {
            auto db = openNew();
            QVERIFY(db && db->beginWrite());
            // Prints the child's temporary folder so the parent can find it in the output and
            // check it was removed.
            qInfo().noquote() << "files in:" << m_dir.path();
            db->beginWrite();
            return;
        }
        const TestSupport::ChildRun run = TestSupport::runTestFunctionInChild(QTest::currentTestFunction());
        QVERIFY(run.crashed);
        QVERIFY2(run.output.contains("write transaction was begun inside another one"), run.output);
        // The stopped child's files are gone with it.
        const QRegularExpressionMatch folder = QRegularExpression("files in: (\\S+)").match(QString::fromUtf8(run.output));
        QVERIFY2(folder.hasMatch(), run.output);
        QVERIFY(!QFileInfo::exists(folder.captured(1)));
    }
};

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(tst_ObjectDatabase)
#include "tst_ObjectDatabase.moc"
