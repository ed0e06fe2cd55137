// SPDX-License-Identifier: MIT
#pragma once

// Helpers for any value type.
namespace ObjectExtensions {

// An ordering for values that have none of their own: 0 when equal, else 1 (never "orders first").
template <class T> int compare(const T &value, const T &other)
{
    return value == other ? 0 : 1;
}

}
