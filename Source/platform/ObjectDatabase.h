// SPDX-License-Identifier: MIT
#pragma once

#include "platform/DatabaseConfiguration.h"
#include "platform/DatabaseError.h"
#include "platform/Query.h"
#include "platform/Record.h"
#include "platform/RecordClass.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// One open database file of typed records over SQLCipher: one table per record class, one row per
// record, insertion order as the order of unsorted results and the last tie-breaker of every sort.
// One thread only: the store's connection is the main thread's; a worker thread may open a
// read-only connection of its own (DatabaseConfiguration::readOnly). Failures are results: false,
// -1, none or an empty list, with the cause in lastError().
class ObjectDatabase
{
public:
    // Opens (or creates) the file. With a key the file is encrypted and a wrong key fails here; the
    // tables of the configured classes are created, and a table whose columns differ from its class
    // fails the open (there is no migration). Answers null on failure, with the cause in *error.
    static std::unique_ptr<ObjectDatabase> open(const DatabaseConfiguration &configuration,
                                                DatabaseError *error = nullptr);
    ~ObjectDatabase();
    ObjectDatabase(const ObjectDatabase &) = delete;
    ObjectDatabase &operator=(const ObjectDatabase &) = delete;

    const QString &path() const { return m_path; }
    // Makes the tables (and their indexes) that an open without createsMissingTables left out.
    bool makeMissingTables();
    const DatabaseError &lastError() const { return m_lastError; }

    template<class T>
    Query<T> objects() const;
    // The sizes in bytes of a text or data property's values in the records with those row ids, in
    // their order, found from the rows without reading the values (a value of megabytes costs no
    // more); -1 for a row without one (no such record, or a value of another kind). None when the
    // class has no such property or a read failed.
    template<class T>
    std::optional<QList<qint64>> valueSizes(const QList<qint64> &rowIds, const QString &property) const
    {
        return valueSizesOf(T::recordClass(), rowIds, property);
    }

    // Changes need an open write transaction. add() with update false inserts (a taken primary key
    // fails); with update true it overwrites the row with the record's primary key in place (or,
    // for a class without one, the stored row the record came from) and inserts when there is none.
    template<class T>
    bool add(T &record, bool update = false);
    // Deletes the record's row (by primary key, or by stored row for a class without one); true
    // when a row was deleted.
    template<class T>
    bool remove(const T &record);
    // Deletes every match; the number deleted, or -1 on failure.
    template<class T>
    qint64 remove(const Query<T> &query);
    // Sets one text property of every match in one statement, rows staying in place; the number
    // changed, or -1 on failure.
    template<class T>
    qint64 setText(const Query<T> &query, const QString &property, const QString &value);
    // Sets one property of the stored record to the value it has in the stored row fromRowId of the
    // same class, in one statement: a value of megabytes goes from row to row within the database,
    // never through the caller's memory. False when either row is not there.
    template<class T>
    bool copyValue(const T &record, const QString &property, qint64 fromRowId);

    // How deep integrityProblems looks. Quick reads and checks every page and record of every table
    // and index; Full also checks that each index holds exactly the rows of its table, which takes
    // far longer on a large file.
    enum class IntegrityCheck
    {
        Quick,
        Full
    };
    // Reads every page of every table and index and checks them: the problems found, empty when the
    // file is whole. A check that stops on an error found its last problem there (the error's
    // words), since a page that cannot be read is damage. None only when the check could not run to
    // its end for a reason that is no fault of the file (DatabaseError::isTransient, such as the file
    // being busy): see lastError(). SQLite cannot interrupt a check once it runs.
    std::optional<QStringList> integrityProblems(IntegrityCheck depth = IntegrityCheck::Full) const;

    // BEGIN IMMEDIATE. Beginning while a write transaction is open is a programming error and stops
    // the program. False when the database is busy beyond the busy timeout.
    bool beginWrite();
    // False when no write transaction is open or the commit fails; a failed commit is rolled back.
    bool commitWrite();
    void cancelWrite();
    bool isInWriteTransaction() const { return m_inWrite; }
    // Called each time a write transaction ends: with true once it committed, with false when it
    // was rolled back (cancelled, a failed commit, or still open when the database closes).
    void setWriteEndedHandler(std::function<void(bool committed)> handler) { m_writeEnded = std::move(handler); }
    // Asked just before each commit: a reason refuses it, and the transaction is rolled back as a failed
    // commit (DatabaseError::CommitRefused, with the reason for its message).
    void setCommitCheck(std::function<std::optional<QString>()> check) { m_commitCheck = std::move(check); }
    // Called, on this connection's thread, each time a read or a write fails because the file is
    // damaged or cannot be read (DatabaseError::meansDamage); the operation fails all the same.
    void setDamageHandler(std::function<void(const DatabaseError &)> handler) { m_damaged = std::move(handler); }
    // Hands such a failure of another connection to the same file to the damage handler.
    void reportDamage(const DatabaseError &error) const;
    // What a read asks for: its records, or a count or the bounds of their row ids.
    enum class ReadKind
    {
        Records,
        Aggregate,
    };
    // Asked before each read of this connection runs, with its query: an error it answers fails the
    // read as that failure of the file would (busy, locked or unreadable; damage goes to the damage
    // handler). Tests make some reads of a file fail this way.
    using ReadCheck = std::function<std::optional<DatabaseError>(const QueryDescription &query, ReadKind kind)>;
    void setReadCheck(ReadCheck check) { m_readCheck = std::move(check); }

private:
    // A query runs its statement through the private runners below; they stay out of the public face,
    // where a caller could hand them any description.
    template<class T>
    friend class Query;
    using RowVisitor = std::function<bool(const RecordStatement &)>;
    using PropertyBinder = std::function<void(RecordStatement &, int parameter, int property)>;

    ObjectDatabase() = default;
    bool configure(const DatabaseConfiguration &configuration);
    bool prepareSchemas(bool createsMissing);
    bool prepareSchema(const RecordSchema &schema, bool createsMissing);
    bool exec(const char *sql);
    bool fail(int code, const QString &message) const;
    bool failFromSqlite() const;
    bool hasClass(const RecordSchema *schema) const { return m_schema.contains(schema); }

    bool runQuery(const QueryDescription &description, int limit, const RowVisitor &visit) const;
    std::optional<qint64> countQuery(const QueryDescription &description) const;
    bool rowIdBoundsQuery(const QueryDescription &description, std::optional<std::pair<qint64, qint64>> &bounds) const;
    // Runs "SELECT columns" over the query's rows, which must give one row, and hands it to read;
    // false when the query failed.
    bool aggregateQuery(const QueryDescription &description, const QByteArray &columns,
        const std::function<void(sqlite3_stmt *)> &read) const;
    qint64 removeQuery(const QueryDescription &description);
    qint64 setTextQuery(const QueryDescription &description, const QString &property, const QString &value);
    bool copyRowValue(const RecordSchema &schema, const QString &property, qint64 toRowId, qint64 fromRowId);
    bool write(const RecordSchema &schema, bool update, qint64 &rowId, const PropertyBinder &bind);
    bool removeRow(const RecordSchema &schema, qint64 rowId, const PropertyBinder &bind);
    bool checkQuery(const QueryDescription &description) const;
    // checkQuery, and then the read check.
    bool checkRead(const QueryDescription &description, ReadKind kind) const;
    std::optional<QList<qint64>> valueSizesOf(
        const RecordSchema &schema, const QList<qint64> &rowIds, const QString &property) const;
    static bool searchesAnIndex(const QueryDescription &description);
    sqlite3_stmt *cachedStatement(const QByteArray &sql);

    struct Where
    {
        QByteArray sql;
        QList<Predicate::Value> parameters;
    };
    bool whereClause(const QueryDescription &description, Where &where) const;
    bool fillInTable(int slot, const QStringList &values) const;

    sqlite3 *m_db = nullptr;
    QString m_path;
    QList<const RecordSchema *> m_schema;
    bool m_inWrite = false;
    std::function<void(bool)> m_writeEnded;
    std::function<std::optional<QString>()> m_commitCheck;
    std::function<void(const DatabaseError &)> m_damaged;
    ReadCheck m_readCheck;
    QHash<QByteArray, sqlite3_stmt *> m_statements;
    mutable DatabaseError m_lastError;
};

template<class T>
Query<T> ObjectDatabase::objects() const
{
    QueryDescription description(&T::recordClass());
    if (!hasClass(&T::recordClass()))
        description.fail(DatabaseError::UnknownClass,
                  QStringLiteral("%1 is not a class of this database").arg(T::recordClass().className()));
    return Query<T>(this, std::move(description));
}

template<class T>
bool ObjectDatabase::add(T &record, bool update)
{
    const RecordClass<T> &cls = T::recordClass();
    if (!hasClass(&cls))
        return fail(DatabaseError::UnknownClass, QStringLiteral("%1 is not a class of this database").arg(cls.className()));
    qint64 rowId = record.m_rowId;
    const bool ok = write(cls, update, rowId, [&](RecordStatement &statement, int parameter, int property) {
        cls.bind(record, statement, parameter, property);
    });
    if (ok)
        record.m_rowId = rowId;
    return ok;
}

template<class T>
bool ObjectDatabase::remove(const T &record)
{
    const RecordClass<T> &cls = T::recordClass();
    if (!hasClass(&cls))
        return fail(DatabaseError::UnknownClass, QStringLiteral("%1 is not a class of this database").arg(cls.className()));
    return removeRow(cls, record.m_rowId, [&](RecordStatement &statement, int parameter, int property) {
        cls.bind(record, statement, parameter, property);
    });
}

template<class T>
qint64 ObjectDatabase::remove(const Query<T> &query)
{
    return removeQuery(query.m_description);
}

template<class T>
qint64 ObjectDatabase::setText(const Query<T> &query, const QString &property, const QString &value)
{
    return setTextQuery(query.m_description, property, value);
}

template<class T>
bool ObjectDatabase::copyValue(const T &record, const QString &property, qint64 fromRowId)
{
    const RecordClass<T> &cls = T::recordClass();
    if (!hasClass(&cls))
        return fail(DatabaseError::UnknownClass, QStringLiteral("%1 is not a class of this database").arg(cls.className()));
    return copyRowValue(cls, property, record.m_rowId, fromRowId);
}

template<class T>
Query<T> Query<T>::where(const Predicate &predicate) const
{
    Query copy = *this;
    copy.m_description.addPredicate(predicate);
    return copy;
}

template<class T>
Query<T> Query<T>::sorted(const QString &property, bool ascending) const
{
    return sorted(QList<RecordSortDescriptor> { { property, ascending } });
}

template<class T>
Query<T> Query<T>::sorted(const QList<RecordSortDescriptor> &sorts) const
{
    Query copy = *this;
    for (const RecordSortDescriptor &sort : sorts)
        copy.m_description.addSort(sort);
    return copy;
}

template<class T>
Query<T> Query<T>::only(const QStringList &properties) const
{
    Query copy = *this;
    copy.m_description.setLoadedProperties(properties);
    return copy;
}

template<class T>
Query<T> Query<T>::inAnyOrder() const
{
    Query copy = *this;
    copy.m_description.setAnyOrder(true);
    return copy;
}

template<class T>
Query<T> Query<T>::rowIdsBetween(qint64 first, qint64 last) const
{
    Query copy = *this;
    copy.m_description.setRowIdRange(first, last);
    return copy;
}

template<class T>
std::optional<qint64> Query<T>::count() const
{
    return m_database->countQuery(m_description);
}

template<class T>
bool Query<T>::rowIdBounds(std::optional<std::pair<qint64, qint64>> &bounds) const
{
    return m_database->rowIdBoundsQuery(m_description, bounds);
}

template<class T>
std::optional<T> Query<T>::first() const
{
    std::optional<T> result;
    run(1, [&](const T &record) {
        result = record;
        return false;
    });
    return result;
}

template<class T>
QList<T> Query<T>::toList() const
{
    QList<T> records;
    run(-1, [&](const T &record) {
        records.append(record);
        return true;
    });
    return records;
}

template<class T>
bool Query<T>::forEach(const std::function<bool(const T &)> &visit) const
{
    return run(-1, visit);
}

template<class T>
bool Query<T>::forEachRow(const std::function<bool(const RecordStatement &)> &visit) const
{
    return m_database->runQuery(m_description, -1, visit);
}

template<class T>
bool Query<T>::run(int limit, const std::function<bool(const T &)> &visit) const
{
    const RecordClass<T> &cls = T::recordClass();
    const QList<int> &loaded = m_description.loadedProperties();
    return m_database->runQuery(m_description, limit, [&](const RecordStatement &statement) {
        T record;
        record.m_rowId = statement.integer(0);
        for (int i = 0; i < loaded.size(); ++i)
            cls.read(record, statement, i + 1, loaded.at(i));
        return visit(record);
    });
}
