// SPDX-License-Identifier: MIT
#include "platform/KeyValueObject.h"

#include <QDateTime>

KeyValueObserver::~KeyValueObserver() = default;

KeyValueObject::~KeyValueObject() = default;

bool KeyValueObject::valueForKeyEquals(const QString &key, const QVariant &value) const
{
    // Compares through valueForKey with QVariant ==, so the stored value and the argument must
    // compare equal under QVariant's own rules.
    return valueForKey(key) == value;
}

std::optional<qint64> KeyValueObject::numberForKey(const QString &key) const
{
    return numberOfValue(valueForKey(key));
}

std::optional<qint64> KeyValueObject::numberOfValue(const QVariant &value)
{
    // Dates become milliseconds since the epoch, and bools become 0 or 1. Invalid dates and any
    // other type, doubles and strings included, give no number.
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        if (const QDateTime date = value.toDateTime(); date.isValid())
            return date.toMSecsSinceEpoch();
        return std::nullopt;
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return value.toLongLong();
    default:
        return std::nullopt;
    }
}

const QByteArray *KeyValueObject::cachedFoldedValueForKey(const QString &) const
{
    // The base class keeps no folded cache: this lookup finds nothing, keepFoldedValueForKey
    // stores nothing, and foldedValueMatches gives no answer.
    return nullptr;
}

void KeyValueObject::keepFoldedValueForKey(const QString &, const QString &, const QByteArray &) const
{
}

std::optional<bool> KeyValueObject::foldedValueMatches(const QString &, const GlobPattern &) const
{
    return std::nullopt;
}

void KeyValueObject::addObserver(KeyValueObserver *observer)
{
    // Duplicates are ignored, so each observer is told once per change.
    if (!m_observers.contains(observer))
        m_observers.append(observer);
}

void KeyValueObject::removeObserver(KeyValueObserver *observer)
{
    m_observers.removeAll(observer);
}

void KeyValueObject::didChangeValueForKey(const QString &key)
{
    // Observers may remove themselves while they are told.
    const QVarLengthArray<KeyValueObserver *, 1> observers = m_observers;
    for (KeyValueObserver *observer : observers) {
        // Because of the snapshot and this check, an observer removed during the loop is not told.
        // One added during the loop waits for the next change.
        if (m_observers.contains(observer))
            observer->observedValueDidChange(this, key);
    }
}
