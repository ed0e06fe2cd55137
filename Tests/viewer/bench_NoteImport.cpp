// SPDX-License-Identifier: MIT
// Import of one file of each hostile shape, and of large ordinary ones, into a real library: the
// time from reading to the stored entry, and the peak memory the import added, beside the file's
// size. Each import runs in a process of its own (this program started again with the file), so
// that one import's memory does not hide the next one's; an import past the time limit is stopped.
//
//     build/benchmarks/bench_NoteImport [seconds allowed per file, default 120] [shape name ...]
#include "platform/Progress.h"
#include "support/HostileFiles.h"
#include "support/JournalLibrary.h"
#include "support/PeakMemory.h"
#include "viewer/NoteImport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const char *reasonText(NoteImport::Failure failure)
{
    switch (failure) {
    case NoteImport::Failure::Unreadable:
        return "refused: unreadable";
    case NoteImport::Failure::NotText:
        return "refused: not a text file";
    case NoteImport::Failure::TooLarge:
        return "refused: too large";
    case NoteImport::Failure::Damaged:
        return "refused: damaged";
    case NoteImport::Failure::NotStored:
        return "refused: not stored";
    }
    return "?";
}

// The child: imports one file and prints "<ms> <peak kB added> <outcome>".
int importOne(const QString &path)
{
    JournalLibrary library;
    if (!library.isOpen())
        return 2;
    const QString journal = library.addFolder(QStringLiteral("Imports"));
    Progress job(1);
    job.becomeCurrent(1);
    qint64 elapsed = 0;
    NoteImport import(library.store(), journal);
    const qint64 peak = PeakMemory::growth([&] {
        QElapsedTimer timer;
        timer.start();
        import.run({ path });
        elapsed = timer.elapsed();
    });
    if (peak < 0)
        return 3;
    job.resignCurrent();
    const char *outcome = import.skipped().isEmpty() ? "imported" : reasonText(import.skipped().first().reason);
    std::printf("%lld %lld %s\n", qlonglong(elapsed), qlonglong(peak / 1024), outcome);
    return 0;
}
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.size() == 2 && arguments.first() == QLatin1String("--import"))
        return importOne(arguments.at(1));
    bool number = false;
    const int seconds = arguments.isEmpty() ? 120 : arguments.first().toInt(&number);
    if (number)
        arguments.removeFirst();

    QTemporaryDir folder;
    std::printf("%-36s %10s %12s %14s  %s\n", "file", "size", "time", "peak memory", "outcome");
    for (const HostileFiles::Shape &shape : HostileFiles::shapes()) {
        if (!arguments.isEmpty() && !arguments.contains(shape.fileName))
            continue;
        const QString path = QDir(folder.path()).filePath(shape.fileName);
        if (!HostileFiles::write(shape.fileName, path))
            qFatal("cannot write %s", qPrintable(path));
        const double megabytes = QFileInfo(path).size() / (1024.0 * 1024.0);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--import"), path });
        if (!child.waitForFinished(seconds * 1000)) {
            child.kill();
            child.waitForFinished();
            std::printf("%-36s %7.2f MB %12s %14s  stopped\n", qPrintable(shape.description), megabytes,
                qPrintable(QStringLiteral("> %1 s").arg(seconds)), "-");
        } else {
            const QList<QByteArray> answer = child.readAllStandardOutput().trimmed().split(' ');
            if (child.exitCode() != 0 || answer.size() < 3) {
                std::printf(
                    "%-36s %7.2f MB  failed (%d)\n", qPrintable(shape.description), megabytes, child.exitCode());
            } else {
                const double peak = answer.at(1).toLongLong() / 1024.0;
                std::printf("%-36s %7.2f MB %9lld ms %8.1f MB %3.1fx  %s\n", qPrintable(shape.description), megabytes,
                    answer.at(0).toLongLong(), peak, peak / megabytes, answer.mid(2).join(' ').constData());
            }
        }
        std::fflush(stdout);
        QFile::remove(path);
    }
    return 0;
}
