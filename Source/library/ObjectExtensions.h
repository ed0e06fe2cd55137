// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

// Helpers for any value type.
namespace ObjectExtensions {

// An ordering for values that have none of their own: 0 when equal, else 1 (never "orders first").
template <class T> int compare(const T &value, const T &other)
{
    return value == other ? 0 : 1;
}

// Runs work on the application's main thread; what it captures lives until it has run. Without a wait it
// runs at a later turn of the main event loop, also when asked from the main thread. With a wait the calling
// thread blocks until it has run, and on the main thread it runs at once. False, with nothing run, when
// there is no application object.
bool performOnMainThread(std::function<void()> work, bool waitUntilDone);

}
