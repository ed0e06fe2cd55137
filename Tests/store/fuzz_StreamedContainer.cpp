// SPDX-License-Identifier: MIT
// libFuzzer target: the streamed container reader (EncryptedContainer::isAuthentic and
// ContainerWriter::reseal) over sources read a few bytes at a time. Build with
// -DLARKWAY_BUILD_FUZZERS=ON (clang).
#include "store/ContainerFuzzing.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!ContainerFuzzing::check(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))))
        std::abort();
    return 0;
}
