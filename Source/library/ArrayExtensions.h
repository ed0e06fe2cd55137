// SPDX-License-Identifier: MIT
#pragma once

#include "library/CStringArray.h"
#include "library/NotFound.h"
#include "platform/SortDescriptorComparison.h"

#include <QList>
#include <QStringConverter>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <optional>

// List helpers of the common library. Comparators answer -1 (the element orders first), 0 or 1, as
// compareObjectToObject does.
namespace ArrayExtensions {

// True when every element's key value equals the previous element's; key answers std::nullopt for an
// absent value (two absent values are equal). True for an empty list.
template <class T, class Key> bool allHaveSameKey(const QList<T> &list, Key key)
{
    return std::adjacent_find(list.begin(), list.end(), [&](const T &a, const T &b) { return key(a) != key(b); })
        == list.end();
}

template <class T> bool areAllObjectsEqual(const QList<T> &list, const T &object)
{
    return std::all_of(list.begin(), list.end(), [&](const T &element) { return element == object; });
}

// True when every value of the map equals the object.
template <class Map, class T> bool areAllValuesEqual(const Map &map, const T &object)
{
    return std::all_of(map.cbegin(), map.cend(), [&](const auto &value) { return value == object; });
}

template <class T> QList<T> arrayByInsertingObjectAtIndex(QList<T> list, const T &object, quint32 index)
{
    list.insert(index, object);
    return list;
}

template <class T> QList<T> arrayByRemovingObject(QList<T> list, const T &object)
{
    list.removeAll(object);
    return list;
}

template <class T> QList<T> arrayByRemovingObjectsFromArray(QList<T> list, const QList<T> &others)
{
    list.removeIf([&](const T &element) { return others.contains(element); });
    return list;
}

template <class T> QList<qsizetype> indexesOfObject(const QList<T> &list, const T &object)
{
    QList<qsizetype> indexes;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i] == object)
            indexes << i;
    }
    return indexes;
}

template <class T> bool intersectsArray(const QList<T> &list, const QList<T> &other)
{
    return std::any_of(list.begin(), list.end(), [&](const T &element) { return other.contains(element); });
}

// The first element, none when the list is empty.
template <class T> std::optional<T> firstObject(const QList<T> &list)
{
    if (list.isEmpty())
        return std::nullopt;
    return list.first();
}

template <class T> QList<T> arrayWithObject(const T &object)
{
    return QList<T> { object };
}

template <class T> void removeObjectsEqualTo(QList<T> &list, const T &object)
{
    list.removeAll(object);
}

// The elements as zero-terminated byte strings in encoding, listed by a zero-terminated array of pointers.
// None when an element has no such form: a character the encoding cannot represent, or a zero byte in
// its bytes (a zero character, or any text in UTF-16 or UTF-32).
std::optional<CStringArray> cArrayUsingEncoding(const QStringList &list, QStringConverter::Encoding encoding);

// For every element that is a map with a value for key, that value, in order.
QVariantList arrayOfObjectsInDictionariesForKey(const QVariantList &list, const QString &key);
bool containsAtLeastOneDictionaryWithObjectForKey(const QVariantList &list, const QString &key);
// The first map element whose value for key equals object: its index (NotFound when none), or the map.
qsizetype indexOfDictionaryWithObjectForKey(const QVariantList &list, const QVariant &object, const QString &key);
std::optional<QVariantMap> searchForDictionaryWithObjectForKey(
    const QVariantList &list, const QVariant &object, const QString &key);

// "a, b and 2 more": the first cutOff elements joined by separator, then cutOffText when elements were left
// out; a "%" in cutOffText is a format that takes the number left out. Empty for an empty list.
QString componentsJoinedByStringCutOffAfterCountFormattedCutoffString(
    const QStringList &list, const QString &separator, qsizetype cutOff, const QString &cutOffText);

// Binary searches over a list sorted by the comparison. The insertion index is the first position whose
// element does not order before object, so an equal object goes before its equals.
template <class T, class Comparator>
qsizetype fastFindInsertIndexForObjectComparator(const QList<T> &list, const T &object, Comparator compare)
{
    qsizetype low = 0;
    qsizetype high = list.size();
    while (low < high) {
        const qsizetype mid = low + (high - low) / 2;
        if (compare(list[mid], object) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return high;
}

// The same by sort descriptors, the first that finds a difference deciding; valueForKey(element, key)
// reads the values they compare.
template <class T, class ValueForKey>
qsizetype fastFindInsertIndexForObjectSortDescriptors(
    const QList<T> &list, const T &object, const QList<SortDescriptor> &descriptors, ValueForKey valueForKey)
{
    return fastFindInsertIndexForObjectComparator(list, object, [&](const T &element, const T &probe) {
        for (const SortDescriptor &descriptor : descriptors) {
            if (const int order = compareObjectToObject(
                    descriptor, valueForKey(element, descriptor.key), valueForKey(probe, descriptor.key)))
                return order;
        }
        return 0;
    });
}

// The index of an element that compares the same as object, NotFound when none does.
template <class T, class Comparator>
qsizetype fastIndexOfObjectComparator(const QList<T> &list, const T &object, Comparator compare)
{
    qsizetype low = 0;
    qsizetype high = list.size() - 1;
    while (low <= high) {
        const qsizetype mid = low + (high - low) / 2;
        const int order = compare(list[mid], object);
        if (order == 0)
            return mid;
        if (order < 0)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return NotFound;
}

template <class T> void insertObjectsFromArrayAtIndex(QList<T> &list, const QList<T> &objects, qsizetype index)
{
    for (qsizetype i = 0; i < objects.size(); ++i)
        list.insert(index + i, objects[i]);
}

// Takes the element out and puts it before the element that was at to.
template <class T> void moveObjectAtIndexToIndex(QList<T> &list, qsizetype from, qsizetype to)
{
    T object = list.takeAt(from);
    list.insert(to <= from ? to : to - 1, std::move(object));
}

// An object that is not in the list changes nothing.
template <class T> void moveObjectToIndex(QList<T> &list, const T &object, qsizetype to)
{
    if (const qsizetype from = list.indexOf(object); from >= 0)
        moveObjectAtIndexToIndex(list, from, to);
}

// Removes every element that compares the same (0) as some element of others, with all its equals.
template <class T, class Comparator>
void removeObjectsInArrayUsingComparator(QList<T> &list, const QList<T> &others, Comparator compare)
{
    QList<T> matched;
    for (const T &element : list) {
        if (std::any_of(others.begin(), others.end(), [&](const T &other) { return compare(element, other) == 0; }))
            matched << element;
    }
    list.removeIf([&](const T &element) { return matched.contains(element); });
}

// Replaces the first element equal to old; an absent old changes nothing.
template <class T> void replaceObjectWithObject(QList<T> &list, const T &old, const T &replacement)
{
    if (const qsizetype at = list.indexOf(old); at >= 0)
        list[at] = replacement;
}

// Copies that share no storage with the original: nested lists and maps are copied the same way, all the way
// down. Empty (invalid) list elements are left out.
QVariantList deepMutableCopy(const QVariantList &list);
QVariantMap deepMutableCopy(const QVariantMap &map);

// Recursive merges of property-list-like values: nested maps merge key by key, nested lists element by
// element; other values of the other side win (maps) or are appended when new (lists).
void mergeObjectsFromArray(QVariantList &list, const QVariantList &other);
void mergeObjectsFromDictionary(QVariantMap &map, const QVariantMap &other);

}
