// SPDX-License-Identifier: MIT
#pragma once

#include "platform/DatabaseError.h"
#include "platform/Predicate.h"
#include "platform/RecordSchema.h"
#include "platform/RecordSortDescriptor.h"

#include <QList>

#include <optional>
#include <utility>

// The untyped description of a query: the class, its filters (all must hold), its sort keys and the
// properties to load. Every key is checked as it is added; the first bad one makes the query fail
// without running.
class QueryDescription
{
public:
    explicit QueryDescription(const RecordSchema *schema);

    void addPredicate(const Predicate &predicate);
    void addSort(const RecordSortDescriptor &sort);
    void setLoadedProperties(const QStringList &keys);
    // Only the rows whose row ids lie in first..last (both included).
    void setRowIdRange(qint64 first, qint64 last) { m_rowIdRange = std::pair { first, last }; }
    // Results in whatever order the database finds them quickest (from an index that holds every
    // loaded property, for one) rather than in the sort keys' and insertion order.
    void setAnyOrder(bool anyOrder) { m_anyOrder = anyOrder; }
    void fail(int code, const QString &message);

    const RecordSchema *schema() const { return m_schema; }
    const QList<Predicate> &predicates() const { return m_predicates; }
    const QList<RecordSortDescriptor> &sorts() const { return m_sorts; }
    // Indexes of the properties to load, in schema order; every property unless narrowed.
    const QList<int> &loadedProperties() const { return m_loaded; }
    // The result column of a loaded property; -1 when it is not loaded.
    int loadedColumn(const QString &key) const;
    const std::optional<std::pair<qint64, qint64>> &rowIdRange() const { return m_rowIdRange; }
    bool anyOrder() const { return m_anyOrder; }
    const std::optional<DatabaseError> &error() const { return m_error; }

private:
    int checkedProperty(const QString &key);

    const RecordSchema *m_schema;
    QList<Predicate> m_predicates;
    QList<RecordSortDescriptor> m_sorts;
    QList<int> m_loaded;
    std::optional<std::pair<qint64, qint64>> m_rowIdRange;
    bool m_anyOrder = false;
    std::optional<DatabaseError> m_error;
};
