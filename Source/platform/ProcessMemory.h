// SPDX-License-Identifier: MIT
#pragma once

// The process's heap as the system sees it.
namespace ProcessMemory {

// Hands the pages of the heap that hold nothing back to the system. Memory freed between memory
// still in use stays resident otherwise: a job that makes many objects on other threads and frees
// most of them calls this now and then, so that the process's resident size follows what it holds.
// Takes a few milliseconds; safe from any thread.
void releaseFreePages();

}
