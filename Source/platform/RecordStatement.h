// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

struct sqlite3_stmt;

// Typed access to the parameters and result columns of one prepared statement, so that record
// classes bind and read their values without knowing SQLite.
class RecordStatement
{
public:
    explicit RecordStatement(sqlite3_stmt *statement)
        : m_statement(statement)
    {
    }

    // Parameters count from 1, columns from 0, as SQLite does.
    void bindText(int parameter, const QString &value);
    // Text that is UTF-8 already, bound without a copy: the bytes must stay as they are until the
    // statement is reset or its bindings cleared (ObjectDatabase does both after each step).
    void bindUtf8Text(int parameter, const QByteArray &utf8);
    void bindDate(int parameter, const QDateTime &value);
    void bindBoolean(int parameter, bool value);
    void bindDouble(int parameter, double value);
    void bindInteger(int parameter, qint64 value);
    void bindData(int parameter, const std::optional<QByteArray> &value);

    QString text(int column) const;
    QDateTime date(int column) const;
    bool boolean(int column) const;
    double real(int column) const;
    qint64 integer(int column) const;
    std::optional<QByteArray> data(int column) const;

    sqlite3_stmt *handle() const { return m_statement; }

private:
    sqlite3_stmt *m_statement;
};
