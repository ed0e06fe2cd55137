// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

#include <optional>

class QIODevice;

// The process's heap as the system sees it.
namespace ProcessMemory {

// Hands the pages of the heap that hold nothing back to the system. Memory freed between memory
// still in use stays resident otherwise: a job that makes many objects on other threads and frees
// most of them calls this now and then, so that the process's resident size follows what it holds.
// Takes a few milliseconds; safe from any thread.
void releaseFreePages();

// Buffers from this size on are backed by huge pages where the system has them.
constexpr qsizetype largeBufferSize = qsizetype(8) * 1024 * 1024;

// size bytes, not initialised. From largeBufferSize on, the system is asked to back them with huge
// pages: the first touch of fresh memory then costs one fault per 2 MiB instead of one per 4 KiB
// page, which on a virtual machine is seconds for a few hundred megabytes. The bytes are otherwise
// an ordinary QByteArray.
QByteArray largeBuffer(qsizetype size);

// Everything device holds from its position to its end, in a buffer from largeBuffer when its size
// is known; at most maxSize bytes, and maxSize + 1 when there are more (so a caller can tell). None
// when the device fails.
std::optional<QByteArray> readAll(QIODevice &device, qint64 maxSize);
}
