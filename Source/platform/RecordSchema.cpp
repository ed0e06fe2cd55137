// SPDX-License-Identifier: MIT
#include "platform/RecordSchema.h"

#include <QRegularExpression>

namespace {

// Class and property names become SQL identifiers; keep them plain.
void requireName(const QString &name)
{
    // Validates and records one record class: its name, typed properties, text primary key and
    // indexes. Each builder call is checked against what is already declared, and qFatal ends the
    // program when a check fails. That covers a bad name, a reserved or repeated property, a name
    // order on non-text, a non-text primary key, or an index on an unknown property. A property
    // must be added before it is named as key or index. Lookups scan the properties linearly by
    // name.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!plain.match(name).hasMatch())
        qFatal("RecordSchema: '%s' is not a valid class or property name", qPrintable(name));
}

}

RecordSchema::RecordSchema(const QString &className)
    : m_className(className)
{
    requireName(className);
}

int RecordSchema::propertyIndex(const QString &name) const
{
    for (int i = 0; i < m_properties.size(); ++i) {
        if (m_properties.at(i).name == name)
            return i;
    }
    return -1;
}

QStringList RecordSchema::indexedProperties() const
{
    QStringList names;
    // The primary key comes first, and an empty key is skipped. Only the first property of each
    // index is listed, so indexes {a, b} and {a, c} add just a.
    if (!m_primaryKey.isEmpty())
        names << m_primaryKey;
    for (const QStringList &index : m_indexes) {
        if (!names.contains(index.first()))
            names << index.first();
    }
    return names;
}

void RecordSchema::addProperty(const QString &name, PropertyType type, TextOrder order)
{
    requireName(name);
    // The rowid test ignores letter case because SQLite accepts rowid in any case. propertyIndex
    // compares exactly, so only a name spelt the same counts as declared twice.
    if (name.compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0 || propertyIndex(name) >= 0)
        qFatal("RecordSchema: property '%s' of %s is reserved or declared twice", qPrintable(name),
               qPrintable(m_className));
    if (order == TextOrder::Name && type != PropertyType::Text)
        qFatal("RecordSchema: only text properties sort by name order (%s)", qPrintable(name));
    m_properties.append({ name, type, order });
}

void RecordSchema::setPrimaryKey(const QString &name)
{
    const int index = propertyIndex(name);
    // Text only: an integer primary key would become SQLite's row id and break insertion order.
    if (index < 0 || m_properties.at(index).type != PropertyType::Text)
        qFatal("RecordSchema: primary key '%s' of %s must be a text property", qPrintable(name),
               qPrintable(m_className));
    // A later call replaces the key, so only the last valid one holds.
    m_primaryKey = name;
}

void RecordSchema::addIndex(const QStringList &properties)
{
    if (properties.isEmpty())
        qFatal("RecordSchema: empty index on %s", qPrintable(m_className));
    for (const QString &name : properties) {
        if (propertyIndex(name) < 0)
            qFatal("RecordSchema: index on unknown property '%s' of %s", qPrintable(name), qPrintable(m_className));
    }
    m_indexes.append(properties);
}
