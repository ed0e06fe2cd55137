// SPDX-License-Identifier: MIT
#include "support/ProcessTree.h"

#include <QDir>
#include <QFile>

#include <optional>

namespace {

// The fields of /proc/PID/stat that follow the command name (which may hold spaces and parentheses):
// state, parent, ...; none when there is no such process.
std::optional<QList<QByteArray>> statFields(int pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2).split(' ');
}

}

namespace ProcessTree {

bool isRunning(int pid)
{
    const std::optional<QList<QByteArray>> fields = statFields(pid);
    if (!fields)
        return false;
    if (fields->first() != "Z")
        return true;
    // One whose main thread has ended reads as a zombie while its other threads run.
    return QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() > 1;
}

QList<int> of(int pid)
{
    QList<int> tree { pid };
    for (qsizetype next = 0; next < tree.size(); ++next) {
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool isProcess = false;
            const int process = entry.toInt(&isProcess);
            if (!isProcess)
                continue;
            const std::optional<QList<QByteArray>> fields = statFields(process);
            if (fields && fields->size() > 1 && fields->at(1).toInt() == tree.at(next))
                tree.append(process);
        }
    }
    return tree;
}

}
