// SPDX-License-Identifier: MIT
#include "platform/ProcessMemory.h"

#include <malloc.h>

namespace ProcessMemory {

void releaseFreePages()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}
