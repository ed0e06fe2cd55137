// SPDX-License-Identifier: MIT
#include "platform/RecordStatement.h"

#include <QStringEncoder>

#include <sqlcipher/sqlite3.h>

// Wraps one SQLite statement with typed binds and column reads. Text goes as UTF-8, dates as epoch
// milliseconds, Booleans as 0 or 1, and data as a blob or NULL. bindText encodes into SQLite-owned
// memory when it can and otherwise binds a transient copy. bindUtf8Text binds the caller's bytes
// in place. Reads take whatever the statement's current row holds.
void RecordStatement::bindText(int parameter, const QString &value)
{
    // Encoded straight into memory that SQLite takes over: a text of megabytes is not copied again.
    // A surrogate out of its pair is written as toUtf8() writes it ("?"), unlike the encoder.
    qsizetype bound = 1;
    // The loop sizes an upper bound on the UTF-8 length, starting from 1. A surrogate pair adds 4,
    // and any other code unit adds 1, 2 or 3 by its value: "aé€" gives 1+1+2+3 = 7. The loop stops
    // at the first unpaired surrogate.
    bool paired = true;
    for (qsizetype i = 0; i < value.size() && paired; ++i) {
        const QChar c = value.at(i);
        if (c.isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate()) {
            bound += 4;
            ++i;
        } else {
            paired = !c.isSurrogate();
            bound += c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 ? 2 : 3;
        }
    }
    // Only a fully paired text is encoded in place. An unpaired surrogate or a failed allocation
    // takes the toUtf8 path, and SQLITE_TRANSIENT makes SQLite copy those bytes before the local
    // array goes away.
    char *utf8 = paired ? static_cast<char *>(sqlite3_malloc64(sqlite3_uint64(bound))) : nullptr;
    if (!utf8) {
        const QByteArray copy = value.toUtf8();
        sqlite3_bind_text64(
            m_statement, parameter, copy.constData(), sqlite3_uint64(copy.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        return;
    }
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // appendToBuffer returns the end of what it wrote, so the bound length is the real size, not
    // the estimate. sqlite3_free releases the block once SQLite no longer needs it.
    const char *end = encoder.appendToBuffer(utf8, value);
    sqlite3_bind_text64(m_statement, parameter, utf8, sqlite3_uint64(end - utf8), sqlite3_free, SQLITE_UTF8);
}

void RecordStatement::bindUtf8Text(int parameter, const QByteArray &utf8)
{
    // Empty text is text, not NULL; SQLite needs a non-null pointer for that.
    static const char empty = 0;
    // SQLITE_STATIC makes SQLite keep pointing at the array's own bytes, which is why they must
    // stay unchanged until the binding is dropped.
    sqlite3_bind_text64(m_statement, parameter, utf8.isEmpty() ? &empty : utf8.constData(),
        sqlite3_uint64(utf8.size()), SQLITE_STATIC, SQLITE_UTF8);
}

void RecordStatement::bindDate(int parameter, const QDateTime &value)
{
    // An invalid date is stored as 0, so it reads back as the epoch start in UTC rather than as
    // invalid.
    sqlite3_bind_int64(m_statement, parameter, value.isValid() ? value.toMSecsSinceEpoch() : 0);
}

void RecordStatement::bindBoolean(int parameter, bool value)
{
    sqlite3_bind_int(m_statement, parameter, value ? 1 : 0);
}

void RecordStatement::bindDouble(int parameter, double value)
{
    sqlite3_bind_double(m_statement, parameter, value);
}

void RecordStatement::bindInteger(int parameter, qint64 value)
{
    sqlite3_bind_int64(m_statement, parameter, value);
}

void RecordStatement::bindData(int parameter, const std::optional<QByteArray> &value)
{
    if (!value) {
        sqlite3_bind_null(m_statement, parameter);
        return;
    }
    // An empty array is present data, not NULL; SQLite needs a non-null pointer for that.
    static const char empty = 0;
    const char *bytes = value->isEmpty() ? &empty : value->constData();
    // SQLITE_TRANSIENT has SQLite copy the bytes, so the optional need not outlive this call.
    sqlite3_bind_blob(m_statement, parameter, bytes, int(value->size()), SQLITE_TRANSIENT);
}

QString RecordStatement::text(int column) const
{
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return QString::fromUtf8(bytes, sqlite3_column_bytes(m_statement, column));
}

QDateTime RecordStatement::date(int column) const
{
    // Dates always come back in UTC whatever zone they were bound in; only the instant is kept.
    return QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(m_statement, column), Qt::UTC);
}

bool RecordStatement::boolean(int column) const
{
    // Any non-zero integer reads as true, not just 1.
    return sqlite3_column_int64(m_statement, column) != 0;
}

double RecordStatement::real(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

qint64 RecordStatement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

std::optional<QByteArray> RecordStatement::data(int column) const
{
    // Only SQL NULL reads as absent, and a zero-length blob still yields a present, empty array.
    if (sqlite3_column_type(m_statement, column) == SQLITE_NULL)
        return std::nullopt;
    const auto *bytes = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
    return QByteArray(bytes, sqlite3_column_bytes(m_statement, column));
}
