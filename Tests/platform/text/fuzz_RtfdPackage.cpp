// SPDX-License-Identifier: MIT
// libFuzzer target: RTFD data packages. Build with -DLARKWAY_BUILD_FUZZERS=ON (clang).
#include "platform/text/TextFuzzing.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    TextFuzzing::startApplication("fuzz_RtfdPackage");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!TextFuzzing::checkRtfd(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))))
        std::abort();
    return 0;
}
