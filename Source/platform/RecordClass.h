// SPDX-License-Identifier: MIT
#pragma once

#include "platform/RecordSchema.h"
#include "platform/RecordStatement.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <variant>

// The schema of record class T together with the members that hold each property. A record class
// derives from Record and answers `static const RecordClass<T> &recordClass()`, built once:
//
//     static const RecordClass<RealmTag> cls = RecordClass<RealmTag>("RealmTag")
//         .property("identifier", &RealmTag::identifier)
//         .property("name", &RealmTag::name, TextOrder::Name)
//         .primaryKey("identifier");
//
// A property's type follows from its member's type, in the order of PropertyType.
template<class T>
class RecordClass : public RecordSchema
{
public:
    using Member = std::variant<QString T::*, QDateTime T::*, bool T::*, double T::*, qint64 T::*,
                                std::optional<QByteArray> T::*>;

    explicit RecordClass(const QString &className)
        : RecordSchema(className)
    {
    }

    using RecordSchema::primaryKey;

    RecordClass &property(const QString &name, Member member, TextOrder order = TextOrder::Binary)
    {
        addProperty(name, PropertyType(member.index()), order);
        m_members.append(member);
        return *this;
    }
    // A text property written from utf8 instead while that holds bytes (is not null), so that text
    // made as UTF-8 reaches the database without a UTF-16 copy; reads fill member alone.
    RecordClass &property(
        const QString &name, QString T::*member, QByteArray T::*utf8, TextOrder order = TextOrder::Binary)
    {
        property(name, member, order);
        m_utf8Members.resize(m_members.size());
        m_utf8Members.last() = utf8;
        return *this;
    }
    RecordClass &primaryKey(const QString &name)
    {
        setPrimaryKey(name);
        return *this;
    }
    RecordClass &index(const QStringList &properties)
    {
        addIndex(properties);
        return *this;
    }

    void bind(const T &record, RecordStatement &statement, int parameter, int property) const
    {
        if (property < m_utf8Members.size() && m_utf8Members.at(property)
            && !(record.*m_utf8Members.at(property)).isNull()) {
            statement.bindUtf8Text(parameter, record.*m_utf8Members.at(property));
            return;
        }
        std::visit(
            [&](auto member) {
                using Value = std::remove_cvref_t<decltype(record.*member)>;
                if constexpr (std::is_same_v<Value, QString>)
                    statement.bindText(parameter, record.*member);
                else if constexpr (std::is_same_v<Value, QDateTime>)
                    statement.bindDate(parameter, record.*member);
                else if constexpr (std::is_same_v<Value, bool>)
                    statement.bindBoolean(parameter, record.*member);
                else if constexpr (std::is_same_v<Value, double>)
                    statement.bindDouble(parameter, record.*member);
                else if constexpr (std::is_same_v<Value, qint64>)
                    statement.bindInteger(parameter, record.*member);
                else
                    statement.bindData(parameter, record.*member);
            },
            m_members.at(property));
    }

    void read(T &record, const RecordStatement &statement, int column, int property) const
    {
        std::visit(
            [&](auto member) {
                using Value = std::remove_cvref_t<decltype(record.*member)>;
                if constexpr (std::is_same_v<Value, QString>)
                    record.*member = statement.text(column);
                else if constexpr (std::is_same_v<Value, QDateTime>)
                    record.*member = statement.date(column);
                else if constexpr (std::is_same_v<Value, bool>)
                    record.*member = statement.boolean(column);
                else if constexpr (std::is_same_v<Value, double>)
                    record.*member = statement.real(column);
                else if constexpr (std::is_same_v<Value, qint64>)
                    record.*member = statement.integer(column);
                else
                    record.*member = statement.data(column);
            },
            m_members.at(property));
    }

private:
    QList<Member> m_members;
    QList<QByteArray T::*> m_utf8Members; // by property; null where the property has none
};
