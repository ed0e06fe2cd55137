// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <variant>

// A filter on one property of a record class. The key is checked against the class's properties when
// the query is built and the value is always bound as a parameter, so neither can change the SQL.
class Predicate
{
public:
    enum class Operator { Equal, NotEqual, In, IsEmpty };
    using Value = std::variant<std::monostate, QString, qint64, QStringList>;

    static Predicate equal(const QString &key, const QString &value) { return { Operator::Equal, key, value }; }
    static Predicate notEqual(const QString &key, const QString &value) { return { Operator::NotEqual, key, value }; }
    static Predicate equalInteger(const QString &key, qint64 value) { return { Operator::Equal, key, value }; }
    static Predicate in(const QString &key, const QStringList &values) { return { Operator::In, key, values }; }
    // The text property holds the empty text.
    static Predicate isEmpty(const QString &key) { return { Operator::IsEmpty, key, std::monostate() }; }

    Operator op() const { return m_op; }
    const QString &key() const { return m_key; }
    const Value &value() const { return m_value; }

private:
    Predicate(Operator op, const QString &key, Value value)
        : m_op(op)
        , m_key(key)
        , m_value(std::move(value))
    {
    }

    Operator m_op;
    QString m_key;
    Value m_value;
};
