// SPDX-License-Identifier: MIT
#pragma once

#include <QList>

// Processes as /proc shows them.
namespace ProcessTree {

// Whether the process still runs, as one whose main thread has ended while another runs does; a zombie
// waiting for its parent to read its end has ended.
bool isRunning(int pid);

// The process and every process below it, parents before their children.
QList<int> of(int pid);

}
