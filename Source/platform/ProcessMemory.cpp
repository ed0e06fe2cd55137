// SPDX-License-Identifier: MIT
#include "platform/ProcessMemory.h"

#include <QIODevice>

#include <cstdint>
#include <malloc.h>
#include <optional>
#include <sys/mman.h>

namespace ProcessMemory {

void releaseFreePages()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

QByteArray largeBuffer(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    if (size < largeBufferSize)
        return bytes;
    // A buffer this large is mapped afresh and not touched yet: the advice is taken before its first
    // fault. Only whole 2 MiB pages inside it are affected; it is a hint that may go unheeded.
    constexpr std::uintptr_t hugePage = 2 * 1024 * 1024;
    const auto start = reinterpret_cast<std::uintptr_t>(bytes.data());
    const std::uintptr_t begin = (start + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t end = (start + std::uintptr_t(size)) & ~(hugePage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
    return bytes;
}

std::optional<QByteArray> readAll(QIODevice &device, qint64 maxSize)
{
    const qint64 known = device.isSequential() ? 0 : qMax<qint64>(0, device.size() - device.pos());
    QByteArray bytes = largeBuffer(qsizetype(qMin(known, maxSize + 1)));
    qint64 filled = 0;
    // The size known, read straight into the buffer.
    while (filled < bytes.size()) {
        const qint64 read = device.read(bytes.data() + filled, bytes.size() - filled);
        if (read < 0)
            return std::nullopt;
        if (read == 0)
            break;
        filled += read;
    }
    bytes.truncate(qsizetype(filled));
    // Whatever follows (a device that grew, or one of no size known) is appended. A look past the
    // end goes to a small buffer of its own: growing the large one would copy it whole into fresh
    // memory.
    char more[64 * 1024];
    while (filled <= maxSize) {
        const qint64 read = device.read(more, qMin<qint64>(qint64(sizeof more), maxSize + 1 - filled));
        if (read < 0)
            return std::nullopt;
        if (read == 0)
            break;
        bytes.append(more, qsizetype(read));
        filled += read;
    }
    return bytes;
}
}
