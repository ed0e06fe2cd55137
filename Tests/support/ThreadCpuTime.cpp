// SPDX-License-Identifier: MIT
#include "support/ThreadCpuTime.h"

#include <time.h>

namespace TestSupport {

qint64 threadCpuNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // E.g. 2 s and 5 ns give 2000000005; the clock counts only this thread's processor use.
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}
