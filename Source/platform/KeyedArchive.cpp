// SPDX-License-Identifier: MIT
#include "platform/KeyedArchive.h"

#include <QCborArray>
#include <QCborStreamReader>
#include <QCborValue>

namespace {

// Each array, map or tag entered costs one level: with depthLeft 2, [[1]] passes and [[[1]]] fails
// at the innermost array. Map keys must be strings as well, so keys() can turn every key into
// text.
bool withinDepth(const QCborValue &value, int depthLeft)
{
    if (value.isArray() || value.isMap()) {
        if (depthLeft <= 0)
            return false;
        if (value.isArray()) {
            for (const QCborValue &element : value.toArray()) {
                if (!withinDepth(element, depthLeft - 1))
                    return false;
            }
        } else {
            const QCborMap map = value.toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                if (!it.key().isString() || !withinDepth(it.value(), depthLeft - 1))
                    return false;
            }
        }
    } else if (value.isTag()) {
        return withinDepth(value.taggedValue(), depthLeft - 1);
    }
    return true;
}

// All or nothing: a value that is no array, or any element that is no string, answers none rather
// than a shorter list; an empty array answers an empty list.
std::optional<QStringList> stringsOf(const QCborValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList strings;
    for (const QCborValue &element : value.toArray()) {
        if (!element.isString())
            return std::nullopt;
        strings << element.toString();
    }
    return strings;
}

// One complete CBOR item and nothing after it, within the limits.
std::optional<QCborValue> decode(const QByteArray &data, const KeyedArchive::Limits &limits)
{
    // Empty input is refused before any parsing, as is input over maximumSize (64 MiB unless the
    // caller's limits say otherwise).
    if (data.isEmpty() || data.size() > limits.maximumSize)
        return std::nullopt;
    QCborStreamReader reader(data);
    QCborValue value = QCborValue::fromCbor(reader);
    // fromCbor reads one item only; comparing the offset with the size refuses bytes left after
    // it, so a valid map followed by more data is not accepted as that map.
    if (reader.lastError() != QCborError::NoError || reader.currentOffset() != data.size())
        return std::nullopt;
    // Depth is judged on the decoded tree, and a value too deep anywhere is dropped whole.
    if (!withinDepth(value, limits.maximumDepth))
        return std::nullopt;
    return value;
}

}

KeyedArchive::KeyedArchive(const QVariantMap &values)
    : m_map(QCborMap::fromVariantMap(values))
{ }

void KeyedArchive::setValue(const QString &key, const QVariant &value)
{
    // A key already present has its value replaced.
    m_map.insert(key, QCborValue::fromVariant(value));
}

QByteArray KeyedArchive::toData() const
{
    return QCborValue(m_map).toCbor();
}

QByteArray KeyedArchive::archiveList(const QVariantList &values)
{
    return QCborValue(QCborArray::fromVariantList(values)).toCbor();
}

QByteArray KeyedArchive::archiveList(const QStringList &values)
{
    return QCborValue(QCborArray::fromStringList(values)).toCbor();
}

std::optional<KeyedArchive> KeyedArchive::fromData(const QByteArray &data, const Limits &limits)
{
    const auto value = decode(data, limits);
    // A well-formed item that is not a map, such as the output of archiveList, is refused here.
    if (!value || !value->isMap())
        return std::nullopt;
    KeyedArchive archive;
    archive.m_map = value->toMap();
    return archive;
}

std::optional<QStringList> KeyedArchive::unarchiveStringList(const QByteArray &data, const Limits &limits)
{
    const auto value = decode(data, limits);
    return value ? stringsOf(*value) : std::nullopt;
}

QStringList KeyedArchive::keys() const
{
    QStringList names;
    for (auto it = m_map.cbegin(); it != m_map.cend(); ++it)
        names << it.key().toString();
    return names;
}

QString KeyedArchive::string(const QString &key, const QString &defaultValue) const
{
    return optionalString(key).value_or(defaultValue);
}

qint64 KeyedArchive::integer(const QString &key, qint64 defaultValue) const
{
    return optionalInteger(key).value_or(defaultValue);
}

std::optional<QString> KeyedArchive::optionalString(const QString &key) const
{
    const QCborValue value = m_map.value(key);
    // No conversion between types: an integer stored under the key answers none, not its digits.
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

std::optional<qint64> KeyedArchive::optionalInteger(const QString &key) const
{
    const QCborValue value = m_map.value(key);
    // A double answers none even when whole, so 3.0 stored as a double does not read as 3.
    return value.isInteger() ? std::optional(value.toInteger()) : std::nullopt;
}

double KeyedArchive::real(const QString &key, double defaultValue) const
{
    const QCborValue value = m_map.value(key);
    if (value.isDouble())
        return value.toDouble();
    // Integers become doubles, exact up to 2^53 in magnitude.
    if (value.isInteger())
        return double(value.toInteger());
    return defaultValue;
}

bool KeyedArchive::boolean(const QString &key, bool defaultValue) const
{
    const QCborValue value = m_map.value(key);
    return value.isBool() ? value.toBool() : defaultValue;
}

QDateTime KeyedArchive::date(const QString &key, const QDateTime &defaultValue) const
{
    const QCborValue value = m_map.value(key);
    // Only a CBOR date-time value counts; a text or number that might spell a date falls back to
    // the default, as does a date-time that converts to an invalid QDateTime.
    if (!value.isDateTime())
        return defaultValue;
    const QDateTime date = value.toDateTime();
    return date.isValid() ? date : defaultValue;
}

QByteArray KeyedArchive::data(const QString &key, const QByteArray &defaultValue) const
{
    const QCborValue value = m_map.value(key);
    return value.isByteArray() ? value.toByteArray() : defaultValue;
}

std::optional<QStringList> KeyedArchive::stringList(const QString &key) const
{
    return stringsOf(m_map.value(key));
}

std::optional<QVariantMap> KeyedArchive::map(const QString &key) const
{
    const QCborValue value = m_map.value(key);
    if (!value.isMap())
        return std::nullopt;
    return value.toMap().toVariantMap();
}

QVariant KeyedArchive::value(const QString &key) const
{
    // An absent key stops here with an invalid QVariant; a present key, null included, goes
    // through toVariant.
    if (!m_map.contains(key))
        return {};
    return m_map.value(key).toVariant();
}
