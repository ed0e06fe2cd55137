// SPDX-License-Identifier: MIT
#include "platform/ObjectDatabase.h"

#include "platform/Crypto.h"
#include "platform/TextCollation.h"

#include <QDebug>
#include <QFile>

#include <sqlcipher/sqlite3.h>

namespace {

// IN lists up to this length are bound inline; longer ones go through a temporary table, since
// SQLite takes at most 999 parameters per statement.
constexpr int InlineListLimit = 500;

// Part of the file format: the raw SQLCipher key is HMAC-SHA256 of this label under the 64-byte key.
constexpr char KeyDerivationLabel[] = "Larkway database key";

// Cipher settings are part of the file format too, so they are pinned rather than left to the
// library's defaults. 4 KiB pages read and write markedly faster than the 1 KiB default.
constexpr const char *CipherSettings[] = {
    "PRAGMA cipher_page_size = 4096",
    "PRAGMA kdf_iter = 64000",
    "PRAGMA cipher_use_hmac = ON",
    "PRAGMA cipher_hmac_pgno = le",
    "PRAGMA cipher_hmac_salt_mask = \"x'3a'\"",
};

// Double quotes make the name an identifier, so class and property names that are SQL keywords
// still work as table and column names.
QByteArray quoted(const QString &name)
{
    return '"' + name.toUtf8() + '"';
}

// These names are also what prepareSchema compares with the stored table, so changing one makes
// existing files fail as SchemaMismatch. Date, Boolean and Integer all share INTEGER.
const char *declaredType(PropertyType type)
{
    switch (type) {
    case PropertyType::Text:
        return "TEXT";
    case PropertyType::Double:
        return "REAL";
    case PropertyType::Data:
        return "BLOB";
    case PropertyType::Date:
    case PropertyType::Boolean:
    case PropertyType::Integer:
        break;
    }
    return "INTEGER";
}

// Text columns are NOT NULL with default '', which the IsEmpty predicate's = '' relies on; data
// columns may hold NULL; every other type is NOT NULL with default 0.
QByteArray columnDefinition(const RecordProperty &property)
{
    QByteArray sql = quoted(property.name) + ' ' + declaredType(property.type);
    switch (property.type) {
    case PropertyType::Text:
        return sql + " NOT NULL DEFAULT ''";
    case PropertyType::Data:
        return sql;
    default:
        return sql + " NOT NULL DEFAULT 0";
    }
}

// Statement that finalizes itself.
struct Statement
{
    sqlite3_stmt *handle = nullptr;
    // sqlite3_finalize of a null handle does nothing, so a Statement whose prepare failed needs no
    // special case.
    ~Statement() { sqlite3_finalize(handle); }
};

// Keys the connection with the raw key derived from the 64-byte database key, in SQLCipher's raw key
// form x'<64 hex digits>'. Every buffer that held key material wipes itself.
bool applyKey(sqlite3 *db, const SecureBytes &databaseKey)
{
    // A digest of any length but 32 bytes stops the program before a key is formed.
    const SecureBytes derived = Crypto::hmacSha256(databaseKey.view(), KeyDerivationLabel);
    if (derived.size() != Crypto::sha256Length)
        qFatal("ObjectDatabase: HMAC-SHA256 key derivation failed");
    static const char digits[] = "0123456789abcdef";
    // For the 32-byte digest: x, quote, 64 hex digits and quote, 67 bytes in all, written straight
    // into a SecureBytes with no QString or QByteArray copy of the key.
    SecureBytes rawKey(3 + 2 * derived.size());
    unsigned char *out = rawKey.data();
    *out++ = 'x';
    *out++ = '\'';
    // Lowercase hex, high nibble first: a byte 0xa7 is written as a7.
    for (qsizetype i = 0; i < derived.size(); ++i) {
        *out++ = digits[derived.data()[i] >> 4];
        *out++ = digits[derived.data()[i] & 0x0f];
    }
    *out = '\'';
    // The length covers the whole x'...' form; SQLCipher takes it as the raw key and skips its own
    // key derivation.
    return sqlite3_key(db, rawKey.data(), int(rawKey.size())) == SQLITE_OK;
}

}

std::unique_ptr<ObjectDatabase> ObjectDatabase::open(const DatabaseConfiguration &configuration, DatabaseError *error)
{
    std::unique_ptr<ObjectDatabase> database(new ObjectDatabase);
    // On failure the half-configured database is destroyed with the unique_ptr, closing any handle
    // it opened, and the caller gets null with the error and path.
    if (!database->configure(configuration)) {
        if (error) {
            *error = database->m_lastError;
            error->path = configuration.path;
        }
        return nullptr;
    }
    return database;
}

ObjectDatabase::~ObjectDatabase()
{
    // An open write is rolled back, and m_writeEnded hears false, before the connection goes.
    if (m_inWrite)
        cancelWrite();
    // Cached statements are finalized before the close; sqlite3_close_v2 also accepts a null
    // handle left by a failed open.
    for (sqlite3_stmt *statement : std::as_const(m_statements))
        sqlite3_finalize(statement);
    sqlite3_close_v2(m_db);
}

bool ObjectDatabase::configure(const DatabaseConfiguration &configuration)
{
    m_path = configuration.path;
    m_schema = configuration.schema;
    // SQLite would open a private temporary database for an empty name.
    if (configuration.path.isEmpty())
        return fail(SQLITE_CANTOPEN, QStringLiteral("no database file given"));
    // An empty key opens the file unencrypted; any key present must be exactly 64 bytes.
    if (!configuration.encryptionKey.isEmpty() && configuration.encryptionKey.size() != 64)
        return fail(DatabaseError::InvalidKey, QStringLiteral("the encryption key must be 64 bytes"));

    // NOMUTEX leaves the connection without SQLite's own locking, so only one thread at a time may
    // use it.
    int flags = (configuration.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    if (!configuration.readOnly && configuration.createIfMissing)
        flags |= SQLITE_OPEN_CREATE;
    // On most failures SQLite still hands back a handle carrying the message, which failFromSqlite
    // reads; the destructor closes it.
    if (sqlite3_open_v2(QFile::encodeName(configuration.path).constData(), &m_db, flags, nullptr) != SQLITE_OK)
        return failFromSqlite();
    // Extended codes, such as SQLITE_IOERR_READ rather than SQLITE_IOERR, are what DatabaseError
    // receives from every later failure.
    sqlite3_extended_result_codes(m_db, 1);

    // Plain SQLite loaded in its place would accept sqlite3_key and encrypt nothing.
    {
        Statement version;
        if (sqlite3_prepare_v2(m_db, "PRAGMA cipher_version", -1, &version.handle, nullptr) != SQLITE_OK
            || sqlite3_step(version.handle) != SQLITE_ROW)
            return fail(DatabaseError::NotSqlCipher, QStringLiteral("the SQLite library in use is not SQLCipher"));
    }

    if (!configuration.encryptionKey.isEmpty()) {
        if (!applyKey(m_db, configuration.encryptionKey))
            return failFromSqlite();
        // Cipher settings go after the key and before the first read, when SQLCipher uses them to
        // read the file's pages.
        for (const char *setting : CipherSettings) {
            if (!exec(setting))
                return false;
        }
    }
    // busyTimeoutMSecs lets a locked file be retried for that long before SQLITE_BUSY is answered.
    sqlite3_busy_timeout(m_db, configuration.busyTimeoutMSecs);

    // Keying never fails by itself: the first read shows a wrong key or a damaged file.
    if (!exec("SELECT count(*) FROM sqlite_master"))
        return false;
    // Temporary tables, such as those for long IN lists, stay in memory.
    if (!exec("PRAGMA temp_store = MEMORY"))
        return false;
    // A negative cache_size is in KiB: pageCacheKib 2048 gives -2048, a cache of 2 MiB; zero or
    // less keeps SQLite's default.
    if (configuration.pageCacheKib > 0
        && !exec(QByteArray("PRAGMA cache_size = -" + QByteArray::number(configuration.pageCacheKib)).constData()))
        return false;
    // Registered before schema work and queries, so an ORDER BY naming its COLLATE finds it.
    if (!TextCollation::registerWith(m_db))
        return failFromSqlite();
    // A read-only connection neither makes nor checks tables.
    if (configuration.readOnly)
        return true;

    return prepareSchemas(configuration.createsMissingTables);
}

bool ObjectDatabase::makeMissingTables()
{
    return prepareSchemas(true);
}

bool ObjectDatabase::prepareSchemas(bool createsMissing)
{
    // All classes are checked and made in one IMMEDIATE transaction: a failure in any leaves the
    // file as it was.
    if (!exec("BEGIN IMMEDIATE"))
        return false;
    for (const RecordSchema *schema : std::as_const(m_schema)) {
        if (!prepareSchema(*schema, createsMissing)) {
            // The ROLLBACK's own outcome would overwrite m_lastError, so the first cause is saved
            // and put back.
            const DatabaseError cause = m_lastError;
            exec("ROLLBACK");
            m_lastError = cause;
            return false;
        }
    }
    if (!exec("COMMIT")) {
        // A failed COMMIT can leave the transaction open, so it is rolled back.
        exec("ROLLBACK");
        return false;
    }
    return true;
}

bool ObjectDatabase::prepareSchema(const RecordSchema &schema, bool createsMissing)
{
    const QByteArray table = quoted(schema.className());
    // Each expected entry is name and declared type, e.g. a Text property title gives "title
    // TEXT"; order matters, so a column added, dropped, renamed, retyped or moved is a mismatch.
    QList<QByteArray> expected;
    for (const RecordProperty &property : schema.properties())
        expected << property.name.toUtf8() + ' ' + declaredType(property.type);

    QList<QByteArray> found;
    {
        Statement info;
        // table_info on a table that does not exist gives no rows rather than an error, which is
        // how a missing table is seen.
        if (sqlite3_prepare_v2(m_db, "PRAGMA table_info(" + table + ")", -1, &info.handle, nullptr) != SQLITE_OK)
            return failFromSqlite();
        int result;
        while ((result = sqlite3_step(info.handle)) == SQLITE_ROW) {
            // Column 1 of table_info is the column name, column 2 its declared type.
            found << QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(info.handle, 1))) + ' '
                    + reinterpret_cast<const char *>(sqlite3_column_text(info.handle, 2));
        }
        if (result != SQLITE_DONE)
            return failFromSqlite();
    }

    if (found.isEmpty() && !createsMissing)
        return true; // made later, with its indexes
    if (found.isEmpty()) {
        QByteArray sql = "CREATE TABLE " + table + " (";
        for (int i = 0; i < schema.properties().size(); ++i)
            sql += (i ? ", " : "") + columnDefinition(schema.properties().at(i));
        // Without a primary key, rows are told apart by rowid, which write and removeRow then use.
        if (!schema.primaryKey().isEmpty())
            sql += ", PRIMARY KEY (" + quoted(schema.primaryKey()) + ")";
        sql += ')';
        if (!exec(sql.constData()))
            return false;
    } else if (found != expected) {
        return fail(DatabaseError::SchemaMismatch,
                    QStringLiteral("the stored table %1 does not match its class").arg(schema.className()));
    }

    // Indexes are made even for a table that already existed; IF NOT EXISTS lets this run on every
    // open. Names join class and columns: Message with date and sender gives Message_date_sender.
    for (const QStringList &index : schema.indexes()) {
        QByteArray columns;
        for (const QString &name : index)
            columns += (columns.isEmpty() ? "" : ", ") + quoted(name);
        const QByteArray sql = "CREATE INDEX IF NOT EXISTS "
            + quoted(schema.className() + QLatin1Char('_') + index.join(QLatin1Char('_'))) + " ON " + table + " ("
            + columns + ')';
        if (!exec(sql.constData()))
            return false;
    }
    return true;
}

bool ObjectDatabase::exec(const char *sql)
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return failFromSqlite();
    return true;
}

bool ObjectDatabase::fail(int code, const QString &message) const
{
    // Always false, so callers can return it directly.
    m_lastError = DatabaseError { code, message, m_path };
    return false;
}

bool ObjectDatabase::failFromSqlite() const
{
    // m_db is null only when sqlite3_open_v2 could not even allocate a handle.
    if (!m_db)
        return fail(SQLITE_NOMEM, QStringLiteral("out of memory"));
    fail(sqlite3_extended_errcode(m_db), QString::fromUtf8(sqlite3_errmsg(m_db)));
    // Every SQLite failure passes through reportDamage, which calls m_damaged only for errors
    // meaning damage.
    reportDamage(m_lastError);
    return false;
}

void ObjectDatabase::reportDamage(const DatabaseError &error) const
{
    if (m_damaged && error.meansDamage())
        m_damaged(error);
}

std::optional<QStringList> ObjectDatabase::integrityProblems(IntegrityCheck depth) const
{
    // An empty list means the check passed; none means it was stopped by a transient error such as
    // a busy file.
    QStringList problems;
    Statement check;
    // Quick runs quick_check, which skips comparing index contents with their tables and is faster
    // for it.
    int result = sqlite3_prepare_v2(m_db,
        depth == IntegrityCheck::Quick ? "PRAGMA quick_check" : "PRAGMA integrity_check", -1, &check.handle, nullptr);
    if (result == SQLITE_OK) {
        while ((result = sqlite3_step(check.handle)) == SQLITE_ROW) {
            // One row may hold several problems, one a line, under a "*** in database main ***" line.
            const QString text
                = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(check.handle, 0)));
            for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                // "ok" rows and the "*** in database" headers carry no problem.
                if (line != QLatin1String("ok") && !line.startsWith(QLatin1String("*** ")))
                    problems << line;
            }
        }
    }
    if (result == SQLITE_DONE)
        return problems;
    failFromSqlite();
    // SQLCipher answers a page that fails its authentication with a plain SQLITE_ERROR as often as
    // with SQLITE_CORRUPT: whatever stops the check, but a busy file and the like, is damage.
    if (m_lastError.isTransient())
        return std::nullopt;
    // Otherwise the failure itself becomes a problem, so damage that stops the check never shows
    // as an empty list.
    problems << m_lastError.message;
    return problems;
}

bool ObjectDatabase::beginWrite()
{
    // A write begun inside another stops the program; transactions do not nest.
    if (m_inWrite)
        qFatal("ObjectDatabase: a write transaction was begun inside another one");
    // IMMEDIATE takes the write lock now, so waiting on another writer happens here and not at a
    // later statement.
    if (!exec("BEGIN IMMEDIATE"))
        return false;
    m_inWrite = true;
    return true;
}

bool ObjectDatabase::commitWrite()
{
    if (!m_inWrite)
        return fail(DatabaseError::NoWriteTransaction, QStringLiteral("commit without a write transaction"));
    // The check runs while the transaction is still open; m_inWrite is cleared before anything can
    // fail, so every path leaves the write ended.
    const std::optional<QString> refused = m_commitCheck ? m_commitCheck() : std::nullopt;
    m_inWrite = false;
    if (refused) {
        fail(DatabaseError::CommitRefused, *refused);
    } else if (exec("COMMIT")) {
        if (m_writeEnded)
            m_writeEnded(true);
        return true;
    }
    // The cause of the failed commit outlives any error from the ROLLBACK, and the rollback runs
    // only if SQLite left the transaction open.
    const DatabaseError cause = m_lastError;
    if (!sqlite3_get_autocommit(m_db))
        exec("ROLLBACK");
    m_lastError = cause;
    // m_writeEnded hears false on each failing path, a refusal by the commit check included.
    if (m_writeEnded)
        m_writeEnded(false);
    return false;
}

void ObjectDatabase::cancelWrite()
{
    if (!m_inWrite)
        return;
    m_inWrite = false;
    // SQLite may already have rolled back after an I/O or memory failure.
    if (!sqlite3_get_autocommit(m_db))
        exec("ROLLBACK");
    if (m_writeEnded)
        m_writeEnded(false);
}

sqlite3_stmt *ObjectDatabase::cachedStatement(const QByteArray &sql)
{
    // Statements are cached by their SQL text and kept until the destructor; a failed prepare is
    // not cached and is tried again next time.
    sqlite3_stmt *statement = m_statements.value(sql);
    if (!statement) {
        if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK) {
            failFromSqlite();
            return nullptr;
        }
        m_statements.insert(sql, statement);
    }
    return statement;
}

bool ObjectDatabase::write(const RecordSchema &schema, bool update, qint64 &rowId, const PropertyBinder &bind)
{
    // Writes need an open write transaction; outside one nothing is prepared. rowId comes in as
    // the record's rowid, 0 or less for one never stored.
    if (!m_inWrite)
        return fail(DatabaseError::NoWriteTransaction,
                    QStringLiteral("%1 changed outside a write transaction").arg(schema.className()));
    const QByteArray table = quoted(schema.className());
    const QList<RecordProperty> &properties = schema.properties();
    // key is the primary key's property index, or -1 when the class has none and rows go by rowid.
    const int key = schema.primaryKey().isEmpty() ? -1 : schema.propertyIndex(schema.primaryKey());

    auto step = [this](sqlite3_stmt *statement) {
        const int result = sqlite3_step(statement);
        // Reset and cleared whether the step worked or not, so the cached statement is ready for
        // its next use.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return result == SQLITE_DONE || failFromSqlite();
    };

    // An update overwrites the row in place, so the record keeps its position in insertion order.
    if (update && (key >= 0 || rowId > 0)) {
        // Reached for a primary-keyed class or a record with a rowid; a keyless record with rowId
        // 0, never stored, goes straight to the insert below.
        QByteArray sql = "UPDATE " + table + " SET ";
        int parameter = 0;
        for (int i = 0; i < properties.size(); ++i) {
            if (i == key)
                continue;
            // The key is left out of SET; parameters follow property order and the key, or rowid,
            // comes last for WHERE, matching the binding loop below.
            sql += (parameter++ ? ", " : "") + quoted(properties.at(i).name) + " = ?";
        }
        sql += key >= 0 ? " WHERE " + quoted(properties.at(key).name) + " = ?" : QByteArray(" WHERE rowid = ?");
        sqlite3_stmt *statement = cachedStatement(sql);
        if (!statement)
            return false;
        RecordStatement binder(statement);
        parameter = 0;
        for (int i = 0; i < properties.size(); ++i) {
            if (i != key)
                bind(binder, ++parameter, i);
        }
        if (key >= 0)
            bind(binder, ++parameter, key);
        else
            binder.bindInteger(++parameter, rowId);
        if (!step(statement))
            return false;
        // No row with that key or rowid: the record is inserted instead. SQLite counts a matched
        // row as changed even when its values were already equal.
        if (sqlite3_changes(m_db) > 0)
            return true;
    }

    QByteArray sql = "INSERT INTO " + table + " (";
    for (int i = 0; i < properties.size(); ++i)
        sql += (i ? ", " : "") + quoted(properties.at(i).name);
    sql += ") VALUES (";
    for (int i = 0; i < properties.size(); ++i)
        sql += i ? ", ?" : "?";
    sql += ')';
    sqlite3_stmt *statement = cachedStatement(sql);
    if (!statement)
        return false;
    RecordStatement binder(statement);
    for (int i = 0; i < properties.size(); ++i)
        bind(binder, i + 1, i);
    // With update false, a record whose primary key is already stored fails at this step with a
    // constraint error.
    if (!step(statement))
        return false;
    // rowId is written back only after an insert; an update leaves it as given.
    rowId = sqlite3_last_insert_rowid(m_db);
    return true;
}

bool ObjectDatabase::removeRow(const RecordSchema &schema, qint64 rowId, const PropertyBinder &bind)
{
    if (!m_inWrite)
        return fail(DatabaseError::NoWriteTransaction,
                    QStringLiteral("%1 deleted outside a write transaction").arg(schema.className()));
    const int key = schema.primaryKey().isEmpty() ? -1 : schema.propertyIndex(schema.primaryKey());
    // Without a primary key the rowid is the only identity, and 0 or less means the record was
    // never stored.
    if (key < 0 && rowId <= 0)
        return fail(DatabaseError::MissingIdentity,
                    QStringLiteral("a %1 that was never stored cannot be deleted").arg(schema.className()));
    const QByteArray sql = "DELETE FROM " + quoted(schema.className()) + " WHERE "
        + (key >= 0 ? quoted(schema.primaryKey()) : QByteArray("rowid")) + " = ?";
    sqlite3_stmt *statement = cachedStatement(sql);
    if (!statement)
        return false;
    RecordStatement binder(statement);
    if (key >= 0)
        bind(binder, 1, key);
    else
        binder.bindInteger(1, rowId);
    const int result = sqlite3_step(statement);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (result != SQLITE_DONE)
        return failFromSqlite();
    // No matching row answers false but leaves m_lastError untouched.
    return sqlite3_changes(m_db) > 0;
}

bool ObjectDatabase::checkQuery(const QueryDescription &description) const
{
    if (!description.error())
        return true;
    // The query's own error is copied with this database's path and logged; no SQL is prepared.
    m_lastError = *description.error();
    m_lastError.path = m_path;
    qWarning().noquote() << "ObjectDatabase: query not run:" << m_lastError.message;
    return false;
}

bool ObjectDatabase::checkRead(const QueryDescription &description, ReadKind kind) const
{
    if (!checkQuery(description))
        return false;
    if (!m_readCheck)
        return true;
    // A read check may refuse; its error then becomes the last error and may be reported as
    // damage.
    std::optional<DatabaseError> refused = m_readCheck(description, kind);
    if (!refused)
        return true;
    m_lastError = std::move(*refused);
    m_lastError.path = m_path;
    reportDamage(m_lastError);
    return false;
}

bool ObjectDatabase::fillInTable(int slot, const QStringList &values) const
{
    // Each slot has its own temp table, so two long IN lists in one query do not share values.
    const QByteArray table = "temp.\"larkway_in_" + QByteArray::number(slot) + '"';
    auto run = [this](const QByteArray &sql) {
        return sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK || failFromSqlite();
    };
    // Made each time: a rolled-back write transaction also takes back a table made inside it.
    if (!run("CREATE TEMP TABLE IF NOT EXISTS \"larkway_in_" + QByteArray::number(slot)
             + "\" (value TEXT PRIMARY KEY) WITHOUT ROWID"))
        return false;
    // Emptied first: the table may still hold the values of an earlier query that used the same
    // slot.
    if (!run("DELETE FROM " + table))
        return false;
    Statement insert;
    // The value column is the primary key, so OR IGNORE drops repeated values instead of failing.
    const QByteArray sql = "INSERT OR IGNORE INTO " + table + " VALUES (?)";
    if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &insert.handle, nullptr) != SQLITE_OK)
        return failFromSqlite();
    RecordStatement binder(insert.handle);
    for (const QString &value : values) {
        // Parameter 1 is rebound for each value; the reset after each step readies the statement
        // again.
        binder.bindText(1, value);
        if (sqlite3_step(insert.handle) != SQLITE_DONE)
            return failFromSqlite();
        sqlite3_reset(insert.handle);
    }
    return true;
}

bool ObjectDatabase::whereClause(const QueryDescription &description, Where &where) const
{
    // Slots are numbered per query from 0 and advance only for lists placed in temp tables.
    int slot = 0;
    for (const Predicate &predicate : description.predicates()) {
        const QByteArray column = quoted(predicate.key());
        QByteArray term;
        switch (predicate.op()) {
        case Predicate::Operator::Equal:
            term = column + " = ?";
            where.parameters << predicate.value();
            break;
        case Predicate::Operator::NotEqual:
            term = column + " != ?";
            where.parameters << predicate.value();
            break;
        case Predicate::Operator::IsEmpty:
            // Matches only the empty string; text columns hold no null, so none is missed.
            term = column + " = ''";
            break;
        case Predicate::Operator::In: {
            const QStringList &values = std::get<QStringList>(predicate.value());
            if (values.isEmpty()) {
                // An empty list matches no row: "0" is false for every row.
                term = "0";
            } else if (values.size() <= InlineListLimit) {
                // For example 500 values give 500 placeholders, while 501 go to a temp table.
                term = column + " IN (";
                for (int i = 0; i < values.size(); ++i) {
                    term += i ? ", ?" : "?";
                    where.parameters << values.at(i);
                }
                term += ')';
            } else {
                if (!fillInTable(slot, values))
                    return false;
                // SQLite accepts a table name after IN and tests membership against its single
                // column.
                term = column + " IN temp.\"larkway_in_" + QByteArray::number(slot++) + '"';
            }
            break;
        }
        }
        where.sql += (where.sql.isEmpty() ? " WHERE " : " AND ") + term;
    }
    // The row id range is inclusive at both ends, and its two parameters follow every predicate's,
    // matching the placeholder order.
    if (const auto &range = description.rowIdRange()) {
        where.sql += QByteArray(where.sql.isEmpty() ? " WHERE " : " AND ") + "rowid BETWEEN ? AND ?";
        where.parameters << range->first << range->second;
    }
    return true;
}

namespace {

void bindParameters(sqlite3_stmt *statement, const QList<Predicate::Value> &parameters)
{
    // Parameters are bound at positions 1, 2, ... in list order; an alternative that is neither
    // text nor integer is left unbound, so it reads as NULL.
    RecordStatement binder(statement);
    for (int i = 0; i < parameters.size(); ++i) {
        if (const auto *text = std::get_if<QString>(&parameters.at(i)))
            binder.bindText(i + 1, *text);
        else if (const auto *number = std::get_if<qint64>(&parameters.at(i)))
            binder.bindInteger(i + 1, *number);
    }
}

}

bool ObjectDatabase::searchesAnIndex(const QueryDescription &description)
{
    const RecordSchema &schema = *description.schema();
    // NotEqual is skipped because it does not narrow the rows through an index; any other
    // predicate on the primary key or on an index's first column counts.
    for (const Predicate &predicate : description.predicates()) {
        if (predicate.op() == Predicate::Operator::NotEqual)
            continue;
        if (predicate.key() == schema.primaryKey())
            return true;
        for (const QStringList &index : schema.indexes()) {
            if (index.first() == predicate.key())
                return true;
        }
    }
    return false;
}

bool ObjectDatabase::runQuery(const QueryDescription &description, int limit, const RowVisitor &visit) const
{
    if (!checkRead(description, ReadKind::Records))
        return false;
    const RecordSchema &schema = *description.schema();
    // rowid is column 0; the loaded properties follow in their given order from column 1.
    QByteArray sql = "SELECT rowid";
    for (int property : description.loadedProperties())
        sql += ", " + quoted(schema.properties().at(property).name);
    sql += " FROM " + quoted(schema.className());
    Where where;
    if (!whereClause(description, where))
        return false;
    // A filter on an indexed property finds its rows in index order; putting whole records back in
    // insertion order would then copy each of them through a sorter. Finding the row ids first and
    // reading the rows by ascending row id needs no sorter.
    if (description.sorts().isEmpty() && description.loadedProperties().size() == schema.properties().size()
        && searchesAnIndex(description))
        sql += " WHERE rowid IN (SELECT rowid FROM " + quoted(schema.className()) + where.sql + ")";
    else
        sql += where.sql;
    // Sorts apply in order and rowid settles ties, so equal keys keep insertion order; with no
    // sorts the rows come in rowid order alone. anyOrder drops ORDER BY altogether.
    if (!description.anyOrder()) {
        sql += " ORDER BY ";
        for (const RecordSortDescriptor &sort : description.sorts()) {
            const RecordProperty &property = schema.properties().at(schema.propertyIndex(sort.property));
            sql += quoted(property.name);
            // Text ordered by name uses the collation registered in configure.
            if (property.order == TextOrder::Name)
                sql += QByteArray(" COLLATE ") + TextCollation::sqlName();
            sql += sort.ascending ? " ASC, " : " DESC, ";
        }
        sql += "rowid";
    }
    // A negative limit means no LIMIT clause.
    if (limit >= 0)
        sql += " LIMIT " + QByteArray::number(limit);

    Statement statement;
    if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &statement.handle, nullptr) != SQLITE_OK)
        return failFromSqlite();
    bindParameters(statement.handle, where.parameters);
    const RecordStatement reader(statement.handle);
    int result;
    while ((result = sqlite3_step(statement.handle)) == SQLITE_ROW) {
        // visit answering false ends the read early and still counts as success.
        if (!visit(reader))
            return true;
    }
    return result == SQLITE_DONE || failFromSqlite();
}

std::optional<QList<qint64>> ObjectDatabase::valueSizesOf(
    const RecordSchema &schema, const QList<qint64> &rowIds, const QString &property) const
{
    // An unknown class or property sets the error and answers none before any row is read.
    if (!hasClass(&schema)) {
        fail(DatabaseError::UnknownClass, QStringLiteral("%1 is not a class of this database").arg(schema.className()));
        return std::nullopt;
    }
    if (schema.propertyIndex(property) < 0) {
        fail(DatabaseError::UnknownProperty, QStringLiteral("%1 has no property %2").arg(schema.className(), property));
        return std::nullopt;
    }
    // A blob handle reads the row's header, which holds each value's size, and no value; moved from
    // row to row, it is made once.
    const QByteArray table = schema.className().toUtf8();
    // Blob functions take bare table and column names, not quoted SQL identifiers.
    const QByteArray column = property.toUtf8();
    QList<qint64> sizes;
    sizes.reserve(rowIds.size());
    sqlite3_blob *blob = nullptr;
    for (const qint64 rowId : rowIds) {
        const int result = blob ? sqlite3_blob_reopen(blob, rowId)
                                : sqlite3_blob_open(m_db, "main", table.constData(), column.constData(), rowId, 0, &blob);
        // sizes keeps the order of rowIds, one entry each.
        if (result == SQLITE_OK) {
            sizes.append(sqlite3_blob_bytes(blob));
            continue;
        }
        // A handle that failed is good for nothing more.
        const DatabaseError error { sqlite3_extended_errcode(m_db), QString::fromUtf8(sqlite3_errmsg(m_db)), m_path };
        sqlite3_blob_close(blob);
        blob = nullptr;
        // No such row, or no text or data in it: no fault of the file.
        if (result == SQLITE_ERROR) {
            // Such a row gets -1 and the next row opens a fresh handle; any other code ends the
            // whole call with none.
            sizes.append(-1);
            continue;
        }
        m_lastError = error;
        reportDamage(error);
        return std::nullopt;
    }
    // sqlite3_blob_close accepts null, as after an empty rowIds or a failure on the last row.
    sqlite3_blob_close(blob);
    return sizes;
}

bool ObjectDatabase::aggregateQuery(const QueryDescription &description, const QByteArray &columns,
    const std::function<void(sqlite3_stmt *)> &read) const
{
    // Reads only the first row; a query made of aggregates without GROUP BY gives exactly one.
    if (!checkRead(description, ReadKind::Aggregate))
        return false;
    Where where;
    if (!whereClause(description, where))
        return false;
    const QByteArray sql = "SELECT " + columns + " FROM " + quoted(description.schema()->className()) + where.sql;
    Statement statement;
    if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &statement.handle, nullptr) != SQLITE_OK) {
        failFromSqlite();
        return false;
    }
    bindParameters(statement.handle, where.parameters);
    if (sqlite3_step(statement.handle) != SQLITE_ROW) {
        failFromSqlite();
        return false;
    }
    read(statement.handle);
    return true;
}

std::optional<qint64> ObjectDatabase::countQuery(const QueryDescription &description) const
{
    qint64 count = 0;
    if (!aggregateQuery(description, "count(*)", [&](sqlite3_stmt *row) { count = sqlite3_column_int64(row, 0); }))
        return std::nullopt;
    return count;
}

bool ObjectDatabase::rowIdBoundsQuery(
    const QueryDescription &description, std::optional<std::pair<qint64, qint64>> &bounds) const
{
    // One aggregate a query: SQLite finds a lone min() or max() of the row id at an end of the table,
    // but scans every row for both at once.
    std::optional<qint64> first;
    std::optional<qint64> last;
    // read(x) makes a reader that stores into x, so the same lambda serves both bounds.
    const auto read = [](std::optional<qint64> &value) {
        return [&value](sqlite3_stmt *row) {
            // No rows: null.
            if (sqlite3_column_type(row, 0) != SQLITE_NULL)
                value = sqlite3_column_int64(row, 0);
        };
    };
    bounds.reset();
    if (!aggregateQuery(description, "min(rowid)", read(first)))
        return false;
    // min(rowid) is null when no row matches: bounds stay reset and the call still succeeds.
    if (!first)
        return true; // no rows
    if (!aggregateQuery(description, "max(rowid)", read(last)))
        return false;
    if (last) // none when another connection removed the rows in between
        bounds = std::pair { *first, *last };
    return true;
}

qint64 ObjectDatabase::setTextQuery(const QueryDescription &description, const QString &property, const QString &value)
{
    // Answers the number of rows changed, or -1 with m_lastError set; checks run in the order
    // query, property, text type, write transaction.
    if (!checkQuery(description))
        return -1;
    const RecordSchema &schema = *description.schema();
    const int index = schema.propertyIndex(property);
    if (index < 0) {
        fail(DatabaseError::UnknownProperty, QStringLiteral("%1 has no property %2").arg(schema.className(), property));
        return -1;
    }
    if (schema.properties().at(index).type != PropertyType::Text) {
        fail(DatabaseError::PropertyTypeMismatch,
             QStringLiteral("%1.%2 does not hold text").arg(schema.className(), property));
        return -1;
    }
    if (!m_inWrite) {
        fail(DatabaseError::NoWriteTransaction,
             QStringLiteral("%1 changed outside a write transaction").arg(schema.className()));
        return -1;
    }
    Where where;
    if (!whereClause(description, where))
        return -1;
    const QByteArray sql = "UPDATE " + quoted(schema.className()) + " SET " + quoted(property) + " = ?" + where.sql;
    Statement statement;
    if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &statement.handle, nullptr) != SQLITE_OK) {
        failFromSqlite();
        return -1;
    }
    where.parameters.prepend(value);
    // The new value is parameter 1, since SET's placeholder precedes every WHERE placeholder.
    bindParameters(statement.handle, where.parameters);
    if (sqlite3_step(statement.handle) != SQLITE_DONE) {
        failFromSqlite();
        return -1;
    }
    // Matching rows whose value already equalled the new one are counted too.
    return sqlite3_changes(m_db);
}

bool ObjectDatabase::copyRowValue(const RecordSchema &schema, const QString &property, qint64 toRowId, qint64 fromRowId)
{
    if (schema.propertyIndex(property) < 0)
        return fail(
            DatabaseError::UnknownProperty, QStringLiteral("%1 has no property %2").arg(schema.className(), property));
    if (!m_inWrite)
        return fail(DatabaseError::NoWriteTransaction,
            QStringLiteral("%1 changed outside a write transaction").arg(schema.className()));
    if (toRowId <= 0 || fromRowId <= 0)
        return fail(DatabaseError::MissingIdentity,
            QStringLiteral("a %1 that was never stored has no values to copy").arg(schema.className()));
    // The subquery gives null when the source row is not there: EXISTS then leaves the row as it is.
    const QByteArray table = quoted(schema.className());
    const QByteArray column = quoted(property);
    // ?1 is the source rowid and is used twice, ?2 the target: copying from row 7 to row 9 sets
    // row 9's column to row 7's value.
    const QByteArray sql = "UPDATE " + table + " SET " + column + " = (SELECT " + column + " FROM " + table
        + " WHERE rowid = ?1) WHERE rowid = ?2 AND EXISTS (SELECT 1 FROM " + table + " WHERE rowid = ?1)";
    Statement statement;
    if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &statement.handle, nullptr) != SQLITE_OK)
        return failFromSqlite();
    sqlite3_bind_int64(statement.handle, 1, fromRowId);
    sqlite3_bind_int64(statement.handle, 2, toRowId);
    if (sqlite3_step(statement.handle) != SQLITE_DONE)
        return failFromSqlite();
    // Anything but one changed row means the target or the source row is missing.
    if (sqlite3_changes(m_db) != 1)
        return fail(
            DatabaseError::MissingRow, QStringLiteral("no %1 to copy a value from or to").arg(schema.className()));
    return true;
}

qint64 ObjectDatabase::removeQuery(const QueryDescription &description)
{
    // Answers the number of rows deleted, or -1 with m_lastError set; a description without
    // predicates deletes every row of the class.
    if (!checkQuery(description))
        return -1;
    if (!m_inWrite) {
        fail(DatabaseError::NoWriteTransaction,
             QStringLiteral("%1 deleted outside a write transaction").arg(description.schema()->className()));
        return -1;
    }
    Where where;
    if (!whereClause(description, where))
        return -1;
    const QByteArray sql = "DELETE FROM " + quoted(description.schema()->className()) + where.sql;
    Statement statement;
    if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &statement.handle, nullptr) != SQLITE_OK) {
        failFromSqlite();
        return -1;
    }
    bindParameters(statement.handle, where.parameters);
    if (sqlite3_step(statement.handle) != SQLITE_DONE) {
        failFromSqlite();
        return -1;
    }
    return sqlite3_changes(m_db);
}
