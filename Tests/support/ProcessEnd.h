// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <algorithm>
#include <optional>

namespace TestSupport {

// How long a child process took to end after a signal: the wall-clock time from the signal to its exit,
// and the part of it that its main thread spent waiting for a processor (the scheduler's run delay),
// which a busy machine adds and the program does not choose.
struct ProcessEnd
{
    qint64 wallNs = 0;
    qint64 waitedForProcessorNs = 0; // 0 where the kernel does not tell

    // What the program took itself: running, or waiting on what it waits for.
    qint64 ownNs() const { return std::max<qint64>(0, wallNs - waitedForProcessorNs); }

    // Sends the signal and waits, patienceMs at most, for the child to end. It is left to be reaped by
    // its owner (QProcess). None when it did not end in time or cannot be watched.
    static std::optional<ProcessEnd> afterSignal(qint64 pid, int signal, int patienceMs);
};

}
