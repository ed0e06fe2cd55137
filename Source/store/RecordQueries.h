// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Query.h"

#include <QList>
#include <QStringList>

#include <optional>

// What the store's reads take from a query run once: its records, their identifiers or the first.
namespace RecordQueries {

// Every record of a query, in its order; none when the read failed.
template <class T> std::optional<QList<T>> recordsOf(const Query<T> &query)
{
    QList<T> records;
    if (!query.forEach([&](const T &record) {
            records.append(record);
            return true;
        }))
        return std::nullopt;
    return records;
}

// The identifiers of a query's records, in its order; only that property is read. None when the
// read failed.
template <class T> std::optional<QStringList> identifiersOf(const Query<T> &query)
{
    QStringList identifiers;
    if (!query.only({ QStringLiteral("identifier") }).forEach([&](const T &record) {
            identifiers << record.identifier;
            return true;
        }))
        return std::nullopt;
    return identifiers;
}

// The identifiers of records read, in their order; none when the read failed.
template <class T> std::optional<QStringList> identifiersIn(const std::optional<QList<T>> &records)
{
    if (!records)
        return std::nullopt;
    QStringList identifiers;
    identifiers.reserve(records->size());
    for (const T &record : *records)
        identifiers << record.identifier;
    return identifiers;
}

// Sets record to the query's first record, to none when there is none; false when the read failed.
template <class T> bool readFirst(const Query<T> &query, std::optional<T> &record)
{
    record.reset();
    return query.forEach([&record](const T &found) {
        record = found;
        return false;
    });
}

}
