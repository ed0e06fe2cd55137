// SPDX-License-Identifier: MIT
#include "support/ProcessEnd.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <cerrno>
#include <chrono>
#include <csignal>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace TestSupport {

namespace {

// The main thread's time waiting on a run queue so far, in nanoseconds (/proc/<pid>/schedstat: time on
// a processor, time waiting for one, slices); readable until the process is reaped.
std::optional<qint64> runDelayNs(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/schedstat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    bool ok = false;
    const qint64 delay = fields.size() >= 2 ? fields.at(1).toLongLong(&ok) : 0;
    return ok ? std::optional(delay) : std::nullopt;
}

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}

std::optional<ProcessEnd> ProcessEnd::afterSignal(qint64 pid, int signal, int patienceMs)
{
    // Readable once the process has ended, before it is reaped.
    const int ended = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (ended < 0)
        return std::nullopt;
    const std::optional<qint64> delayBefore = runDelayNs(pid);
    const qint64 signalled = nowNs();
    if (::kill(pid_t(pid), signal) != 0) {
        ::close(ended);
        return std::nullopt;
    }
    pollfd watch { ended, POLLIN, 0 };
    const qint64 deadline = signalled + qint64(patienceMs) * 1'000'000;
    int ready = 0;
    while (ready == 0 || (ready < 0 && errno == EINTR)) {
        const qint64 left = deadline - nowNs();
        if (left <= 0)
            break;
        ready = ::poll(&watch, 1, int(left / 1'000'000) + 1);
    }
    const qint64 exited = nowNs();
    ::close(ended);
    if (ready <= 0)
        return std::nullopt;
    ProcessEnd end;
    end.wallNs = exited - signalled;
    const std::optional<qint64> delayAfter = runDelayNs(pid);
    if (delayBefore && delayAfter)
        end.waitedForProcessorNs = *delayAfter - *delayBefore;
    return end;
}

}
