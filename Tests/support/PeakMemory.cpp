// SPDX-License-Identifier: MIT
#include "support/PeakMemory.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <malloc.h>

namespace PeakMemory {

namespace {

// Takes the first number after the field name in the matching line of /proc/self/status, which is
// in kB: "VmRSS:   2048 kB" gives 2097152. Returns -1 when the file cannot be read or has no such
// line.
qint64 statusBytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

}

qint64 growth(const std::function<void()> &run)
{
    ::malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1 && clear.flush();
    clear.close();
    const qint64 before = statusBytes("VmRSS:");
    run();
    const qint64 peak = statusBytes("VmHWM:");
    return reset && before >= 0 && peak >= 0 ? peak - before : -1;
}

}
