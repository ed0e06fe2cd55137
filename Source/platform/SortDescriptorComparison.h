// SPDX-License-Identifier: MIT
#pragma once

#include "platform/SortDescriptor.h"

#include <QVariant>

// How one sort descriptor orders two values of its key: -1 when a goes first, 1 when b does, 0 when the
// descriptor finds them the same (also for values that have no order between them). The direction is applied.
int compareObjectToObject(const SortDescriptor &descriptor, const QVariant &a, const QVariant &b);
