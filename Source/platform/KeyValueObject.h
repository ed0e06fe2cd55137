// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVarLengthArray>

#include <optional>


class GlobPattern;
class KeyValueObject;

// Hears of changes of an observed object's keyed values.
class KeyValueObserver
{
public:
    virtual ~KeyValueObserver();
    virtual void observedValueDidChange(KeyValueObject *object, const QString &key) = 0;
};

// An object whose properties are read by key, for predicates and sort descriptors, and whose
// setters announce every real change to its observers. Objects are compared by identity only.
class KeyValueObject
{
public:
    KeyValueObject() = default;
    KeyValueObject(const KeyValueObject &) = delete;
    KeyValueObject &operator=(const KeyValueObject &) = delete;
    virtual ~KeyValueObject();

    // The value of the key; an invalid QVariant for an unknown key.
    virtual QVariant valueForKey(const QString &key) const = 0;
    // Whether the key's value equals value (as QVariant's ==). Subclasses may answer without making
    // a QVariant, for keys that filters compare on every object.
    virtual bool valueForKeyEquals(const QString &key, const QVariant &value) const;
    // The key's value as a number that orders as the value does (a valid date as milliseconds since
    // the epoch, a Boolean, an integer); none for any other value. Subclasses may answer without
    // making a QVariant, for keys that lists sort by.
    virtual std::optional<qint64> numberForKey(const QString &key) const;
    // The key's text in TextFolding's case- and diacritic-insensitive form when it is at hand
    // without folding (kept from before); none otherwise. This one keeps nothing.
    virtual const QByteArray *cachedFoldedValueForKey(const QString &key) const;
    // Offers the fold of text, the key's value, to be kept for cachedFoldedValueForKey.
    virtual void keepFoldedValueForKey(const QString &key, const QString &text, const QByteArray &folded) const;
    // Whether the key's text in TextFolding's case- and diacritic-insensitive form matches the folded
    // pattern, for objects that hold their texts folded in a form of their own; none otherwise.
    virtual std::optional<bool> foldedValueMatches(const QString &key, const GlobPattern &pattern) const;
    // Asks for the memory the keyed reads of a filter will touch to be fetched ahead, while other
    // objects are tested; the values stay as they are. This one asks for nothing.
    virtual void prefetchValues() const { }

    // What numberForKey answers for a value.
    static std::optional<qint64> numberOfValue(const QVariant &value);

    void addObserver(KeyValueObserver *observer);
    void removeObserver(KeyValueObserver *observer);

protected:
    // Setters call this after a value has really changed.
    void didChangeValueForKey(const QString &key);

private:
    QVarLengthArray<KeyValueObserver *, 1> m_observers;
};
