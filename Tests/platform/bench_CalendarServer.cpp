// SPDX-License-Identifier: MIT
// The program's side of a calendar reader's change notices, with stand-ins for the reader, and a
// listener that asks for the day's events at each change as the calendar store does:
// - "flood": a reader that writes well-formed notices without pause and answers every query;
// - "paced": a reader that tells of a change every CalendarLimits::changeNoticeIntervalMSecs, as fast
//   as the real one ever does, and takes two seconds to answer a query.
// Prints, for each, the wall time, the program's processor time, the growth of its resident memory,
// the notices the program took, the queries it sent and the most askers that waited at once.
// Usage: bench_CalendarServer [SECONDS]   (how long the paced reader runs; 10 by default)
#include "platform/CalendarLimits.h"
#include "platform/CalendarServer.h"
#include "support/PeakMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <ctime>

namespace {

const char Flood[] = R"(read -r command id rest
printf '{"answer":"%s","files":[],"events":[]}\n' "$id"
exec yes '{"changed":true}'
)";

// Notices once a second; each query answered two seconds after it came, in the order they came.
const char Paced[] = R"(i=0
while [ $i -lt %1 ]; do sleep 1; echo '{"changed":true}'; i=$((i + 1)); done &
while read -r command id rest; do
  [ "$command" = query ] && { sleep 2; printf '{"answer":"%s","files":[],"events":[]}\n' "$id"; }
done
)";

double processorSeconds()
{
    timespec used {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
}

void run(const QString &name, const QString &program, qint64 forMSecs)
{
    CalendarServer server(program);
    int notices = 0;
    qsizetype mostWaiting = 0;
    const qint64 day = QDateTime(QDate(2024, 3, 12), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    const auto ask = [&] {
        server.eventsMatching(day, day + 86400000, [](const std::optional<CalendarServer::ServedEvents> &) {});
        mostWaiting = std::max(mostWaiting, server.waitingAskers());
    };
    QObject::connect(&server, &CalendarServer::changed, [&] {
        ++notices;
        ask();
    });
    QElapsedTimer wall;
    const double cpuBefore = processorSeconds();
    const qint64 grown = PeakMemory::growth([&] {
        wall.start();
        ask();
        // Until the time is up or the reader was ended.
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (wall.elapsed() >= forMSecs || (server.readerProcessId() == 0 && wall.elapsed() >= 200))
                loop.quit();
        });
        check.start(50);
        loop.exec();
    });
    QTextStream(stdout) << name << ": " << wall.elapsed() << " ms, processor "
                        << qRound((processorSeconds() - cpuBefore) * 1000) << " ms, memory +"
                        << (grown < 0 ? -1 : grown / 1024) << " KiB, " << notices << " changes announced, "
                        << server.queriesSent() << " queries sent, at most " << mostWaiting
                        << " askers waiting, reader " << (server.readerProcessId() > 0 ? "running" : "ended") << '\n';
}

QString script(const QTemporaryDir &folder, const char *name, const QByteArray &text)
{
    const QString path = folder.filePath(QString::fromLatin1(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\n" + text) < 0)
        return {};
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int seconds = argc > 1 ? std::max(2, atoi(argv[1])) : 10;
    QTemporaryDir folder;
    run(QStringLiteral("flood"), script(folder, "flood", Flood), 5000);
    run(QStringLiteral("paced"), script(folder, "paced", QByteArray(Paced).replace("%1", QByteArray::number(seconds))),
        qint64(seconds) * 1000 + 3000);
    return 0;
}
