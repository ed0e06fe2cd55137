// SPDX-License-Identifier: MIT
#include "support/BytesRead.h"

#include <QFile>

namespace BytesRead {

namespace {

qint64 rchar(const QString &ioFile)
{
    QFile io(ioFile);
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    // Each line of the io file is checked for the rchar counter. A file that cannot be opened, or
    // that has no such line, gives -1.
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

}

qint64 byProcess()
{
    return rchar(QStringLiteral("/proc/self/io"));
}

qint64 byThread()
{
    // thread-self is the calling thread's own entry.
    return rchar(QStringLiteral("/proc/thread-self/io"));
}

}
