// SPDX-License-Identifier: MIT
#include "platform/SortDescriptorComparison.h"

#include "platform/TextCollation.h"

namespace {

// Orders two values by one descriptor, working out the ascending order first and flipping it when
// descending. An invalid value sorts before a valid one, and two invalid values tie. Name
// comparison goes through TextCollation on the values' strings; otherwise QVariant::compare
// decides, and unordered pairs count as equal. Descending therefore puts invalid values last.
int ascendingOrder(const SortDescriptor &descriptor, const QVariant &a, const QVariant &b)
{
    // An absent value orders before any present one.
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid() ? 0 : (a.isValid() ? 1 : -1);
    if (descriptor.comparison == SortDescriptor::Comparison::LocalizedCaseInsensitive) {
        const int order = TextCollation::compare(a.toString(), b.toString());
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    const QPartialOrdering order = QVariant::compare(a, b);
    if (order == QPartialOrdering::Less)
        return -1;
    if (order == QPartialOrdering::Greater)
        return 1;
    return 0;
}

}

int compareObjectToObject(const SortDescriptor &descriptor, const QVariant &a, const QVariant &b)
{
    const int order = ascendingOrder(descriptor, a, b);
    return descriptor.ascending ? order : -order;
}
