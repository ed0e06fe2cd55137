// SPDX-License-Identifier: MIT
#pragma once

#include "platform/SortDescriptorComparison.h"

#include <QList>
#include <QObject>

#include <algorithm>
#include <functional>

// Runs closure once on the main thread after seconds (on a later pass of the event loop even for 0, never
// inside this call), unless receiver is destroyed first. Follows the program's Clock, so tests move time
// instead of waiting. A delay that is negative or not a number counts as 0; a very long one is capped at
// about 24 days.
void delayOnMainQueue(double seconds, const QObject *receiver, std::function<void()> closure);

// For change handlers that receive a flag as a number.
inline bool isNonZero(qint64 value)
{
    return value != 0;
}

// True when the first descriptor that tells a and b apart puts a first; false when none does (also for an
// empty list). valueForKey(object, key) reads the value a descriptor compares.
template <class T, class ValueForKey>
bool compareBySortDescriptors(const T &a, const T &b, const QList<SortDescriptor> &descriptors, ValueForKey valueForKey)
{
    for (const SortDescriptor &descriptor : descriptors) {
        if (const int order
            = compareObjectToObject(descriptor, valueForKey(a, descriptor.key), valueForKey(b, descriptor.key)))
            return order < 0;
    }
    return false;
}

// Sorts objects in place by the descriptors. Not stable: objects that every descriptor finds the same may
// end in any order.
template <class T, class ValueForKey>
void sortedByDescriptors(QList<T> &objects, const QList<SortDescriptor> &descriptors, ValueForKey valueForKey)
{
    std::sort(objects.begin(), objects.end(),
        [&](const T &a, const T &b) { return compareBySortDescriptors(a, b, descriptors, valueForKey); });
}
