// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <functional>

// Independent CPU-bound pieces of work run side by side.
namespace Parallel {

// Calls work(0) .. work(count - 1), each index once, on up to as many threads as the machine has
// cores, the calling thread taking part; returns when every call has returned. The calls must not
// depend on one another, touch widgets or share a database connection. When no thread can be
// started the calling thread does all of the work.
void forEachIndex(qsizetype count, const std::function<void(qsizetype)> &work);

}
