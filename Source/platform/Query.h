// SPDX-License-Identifier: MIT
#pragma once

#include "platform/QueryDescription.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

class ObjectDatabase;
class RecordStatement;

// A query over the records of class T, made by ObjectDatabase::objects<T>(). Building a query runs
// nothing; count(), first(), toList() and forEach() each run it afresh. Results come in the order of
// the sort keys, then in insertion order. A query with a bad key runs nothing: it fails as a failed
// read does, logs the failure and reports it through error() and the database's lastError().
// A query must not outlive its database.
template<class T>
class Query
{
public:
    Query where(const Predicate &predicate) const;
    Query sorted(const QString &property, bool ascending = true) const;
    Query sorted(const QList<RecordSortDescriptor> &sorts) const;
    // Loads only these properties; the others keep their defaults.
    Query only(const QStringList &properties) const;
    // Only the records stored in the rows first..last (row ids as rowIdBounds gives them), so that
    // a table can be read in slices.
    Query rowIdsBetween(qint64 first, qint64 last) const;
    // The results in whatever order the database reads them quickest; each record's rowId() tells
    // its insertion order.
    Query inAnyOrder() const;

    const std::optional<DatabaseError> &error() const { return m_description.error(); }
    const QueryDescription &description() const { return m_description; }

    // None when the query failed.
    std::optional<qint64> count() const;
    // Sets bounds to the smallest and the largest row id of the results, to none when there are
    // none; false when the query failed.
    bool rowIdBounds(std::optional<std::pair<qint64, qint64>> &bounds) const;
    // None both when there are none and when the query failed (see lastError()).
    std::optional<T> first() const;
    // Empty both when there are none and when the query failed (see lastError()).
    QList<T> toList() const;
    // Visits the results in order until visit answers false; false when the query failed.
    bool forEach(const std::function<bool(const T &)> &visit) const;
    // Visits the result rows without making records, reading each loaded property from
    // description().loadedColumn(key): for readers of a few columns over many rows.
    bool forEachRow(const std::function<bool(const RecordStatement &)> &visit) const;

private:
    // Only a database makes queries (objects<T>()): a query is always bound to the database it reads.
    friend class ObjectDatabase;
    Query(const ObjectDatabase *database, QueryDescription description)
        : m_database(database)
        , m_description(std::move(description))
    {
    }
    bool run(int limit, const std::function<bool(const T &)> &visit) const;

    const ObjectDatabase *m_database;
    QueryDescription m_description;
};
