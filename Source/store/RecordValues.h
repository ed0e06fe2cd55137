// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

#include <optional>

// The value objects that the facade's faces make of records read: the one place where a read's
// records become what its callers get.
namespace RecordValues {

// The value objects of records read, none when the read failed.
template <class Value, class Record>
std::optional<QList<Value>> valuesOf(const std::optional<QList<Record>> &records, Value (*convert)(const Record &))
{
    if (!records)
        return std::nullopt;
    QList<Value> values;
    values.reserve(records->size());
    for (const Record &record : *records)
        values << convert(record);
    return values;
}

// Sets value to the value object of the record that read finds, to none when there is none; false
// when the read failed or no library is open (records is null).
template <class Value, class Record, class Records>
bool readValue(const Records *records, bool (Records::*read)(const QString &, std::optional<Record> &) const,
    const QString &identifier, Value (*convert)(const Record &), std::optional<Value> &value)
{
    value.reset();
    std::optional<Record> record;
    if (!records || !(records->*read)(identifier, record))
        return false;
    if (record)
        value = convert(*record);
    return true;
}

}
