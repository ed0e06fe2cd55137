// SPDX-License-Identifier: MIT
#include "store/SmallNote.h"

#include "platform/Clock.h"

// One clock reading serves all three dates, so they start equal.
SmallNote::SmallNote()
    : dateCreated(Clock::shared().now())
    , dateEdited(dateCreated)
    , dateAssigned(dateCreated)
{
}
