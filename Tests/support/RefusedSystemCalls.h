// SPDX-License-Identifier: MIT
#pragma once

#include <QList>

#include <optional>

namespace TestSupport {

// From now on, in every thread of the process, the system calls named fail with an error of their own
// (seccomp): what a file system that refuses them does (NFS's answer to flock on a folder, a full
// disk's to mkdir), on the disk the test has.
struct RefusedSystemCall
{
    long number; // __NR_...
    int error;
    std::optional<unsigned> secondArgument; // only calls with this second argument (fcntl's command)
};
// False when the kernel refuses the filter.
bool refuseSystemCalls(const QList<RefusedSystemCall> &calls);

}
