// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

class QFile;

// The sealed side files found whole (their check read to the end and passed) in this run, each with
// what identified its file then: device, inode, size and modification time. A check need not read
// again a file whose identity is the same: a file rewritten, replaced or cut has another. Shared by
// every thread of the process.
class WholeFileMemory
{
public:
    struct Identity
    {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedSeconds = 0;
        qint64 modifiedNanoseconds = 0;

        bool operator==(const Identity &) const = default;
    };

    // The identity of the open file; none when it cannot be asked.
    static std::optional<Identity> identityOf(const QFile &file);
    static bool isKnownWhole(const QString &path, const Identity &identity);
    static void rememberWhole(const QString &path, const Identity &identity);
};
