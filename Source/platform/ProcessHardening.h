// SPDX-License-Identifier: MIT
#pragma once

// Keeps the process's memory, which holds keys, passwords and entry text, out of core dumps and
// away from debuggers of the same user. Called first thing in main, before any secret is read.
namespace ProcessHardening {

// Marks the process non-dumpable (PR_SET_DUMPABLE 0) and sets the core-file size limit to 0, soft
// and hard. False when either could not be done.
bool disableCoreDumps();

}
