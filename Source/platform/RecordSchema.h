// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Kinds of stored values. Texts are NOT NULL, dates are UTC milliseconds, Booleans 0/1; data is the
// only kind that can be absent.
enum class PropertyType { Text, Date, Boolean, Double, Integer, Data };

// How a text property sorts: byte order, or the program's one name order (TextCollation). The order is
// applied in ORDER BY only; the column itself stays binary, so equality and indexes are exact.
enum class TextOrder { Binary, Name };

struct RecordProperty
{
    QString name;
    PropertyType type = PropertyType::Text;
    TextOrder order = TextOrder::Binary;
};

// The table of one record class: its name, properties in stored order, primary key and indexes.
// Built once per class by RecordClass; a malformed description stops the program.
class RecordSchema
{
public:
    explicit RecordSchema(const QString &className);

    const QString &className() const { return m_className; }
    const QList<RecordProperty> &properties() const { return m_properties; }
    int propertyIndex(const QString &name) const; // -1 when the class has no such property
    const QString &primaryKey() const { return m_primaryKey; } // empty: the class has none
    const QList<QStringList> &indexes() const { return m_indexes; }
    // The primary key, then the leading property of each index, each once.
    QStringList indexedProperties() const;

protected:
    void addProperty(const QString &name, PropertyType type, TextOrder order);
    void setPrimaryKey(const QString &name);
    void addIndex(const QStringList &properties);

private:
    QString m_className;
    QList<RecordProperty> m_properties;
    QString m_primaryKey;
    QList<QStringList> m_indexes;
};
