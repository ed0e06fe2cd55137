// SPDX-License-Identifier: MIT
#include "platform/QueryDescription.h"

// Gathers one query's filters, sort keys, loaded properties and row-id range against a schema.
// Each add resolves its key through checkedProperty, and a bad item is dropped after fail records
// the reason. Nothing stops after an error, so later calls still add their items while error()
// keeps the first problem. The constructor loads every property in schema order, and
// setLoadedProperties may narrow that set. loadedColumn maps a property to its result column by
// its position in that list.
QueryDescription::QueryDescription(const RecordSchema *schema)
    : m_schema(schema)
{
    for (int i = 0; i < schema->properties().size(); ++i)
        m_loaded << i;
}

void QueryDescription::fail(int code, const QString &message)
{
    // Only the first failure is kept, so the reported message names the earliest bad key or value.
    if (!m_error)
        m_error = DatabaseError { code, message, {} };
}

int QueryDescription::checkedProperty(const QString &key)
{
    const int index = m_schema->propertyIndex(key);
    if (index < 0)
        fail(DatabaseError::UnknownProperty,
             QStringLiteral("%1 has no property named '%2'").arg(m_schema->className(), key));
    return index;
}

int QueryDescription::loadedColumn(const QString &key) const
{
    // This uses the position in the loaded list, not the schema index: with loaded {1, 4},
    // property 4 sits at position 1 and so in column 2. An unknown key gives -1 from
    // propertyIndex, which is never in the list, so the result is -1.
    const qsizetype position = m_loaded.indexOf(m_schema->propertyIndex(key));
    // Column 0 holds the row id.
    return position < 0 ? -1 : int(position) + 1;
}

void QueryDescription::addPredicate(const Predicate &predicate)
{
    const int index = checkedProperty(predicate.key());
    if (index < 0)
        return;
    const PropertyType type = m_schema->properties().at(index).type;
    // An integer value fits only Integer or Boolean properties, and any other value fits only
    // Text. Date, Double and Data properties therefore accept no predicate at all.
    const bool integerValue = std::holds_alternative<qint64>(predicate.value());
    const bool fits = integerValue ? (type == PropertyType::Integer || type == PropertyType::Boolean)
                                   : type == PropertyType::Text;
    if (!fits) {
        fail(DatabaseError::PropertyTypeMismatch,
             QStringLiteral("the value compared with %1.%2 does not fit its type")
                 .arg(m_schema->className(), predicate.key()));
        return;
    }
    m_predicates << predicate;
}

void QueryDescription::addSort(const RecordSortDescriptor &sort)
{
    if (checkedProperty(sort.property) >= 0)
        m_sorts << sort;
}

void QueryDescription::setLoadedProperties(const QStringList &keys)
{
    QList<int> loaded;
    for (const QString &key : keys) {
        const int index = checkedProperty(key);
        // One unknown key leaves the loaded set exactly as it was, not partly narrowed.
        if (index < 0)
            return;
        if (!loaded.contains(index))
            loaded << index;
    }
    // Sorting makes the columns follow schema order whatever order the keys came in. An empty key
    // list leaves no property loaded.
    std::sort(loaded.begin(), loaded.end());
    m_loaded = loaded;
}
