// SPDX-License-Identifier: MIT
// Import of one file of each hostile shape, and of large ordinary ones, into a real library: the
// time from reading to the stored entry, and the peak memory the import added, beside the file's
// size. Each import runs in a process of its own (this program started again with the file), so
// that one import's memory does not hide the next one's; an import past the time limit is stopped.
//
//     build/benchmarks/bench_NoteImport [seconds allowed per file, default 120] [shape name ...]
#include "platform/Progress.h"
#include "support/JournalLibrary.h"
#include "viewer/NoteImport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

qint64 statusKilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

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
    // The peak from here on: "5" resets the high-water mark of the resident set.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return 3;
    clear.close();
    const qint64 before = statusKilobytes("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    NoteImport import(library.store(), journal);
    import.run({ path });
    const qint64 elapsed = timer.elapsed();
    const qint64 peak = statusKilobytes("VmHWM:") - before;
    job.resignCurrent();
    const char *outcome = import.skipped().isEmpty() ? "imported" : reasonText(import.skipped().first().reason);
    std::printf("%lld %lld %s\n", qlonglong(elapsed), qlonglong(peak), outcome);
    return 0;
}

struct Shape
{
    const char *name;
    const char *fileName;
    std::function<void(QFile &)> write;
};

void writeRepeated(QFile &file, const QByteArray &piece, qint64 count)
{
    const QByteArray block = piece.repeated(std::max<qint64>(1, 65536 / piece.size()));
    const qint64 perBlock = block.size() / piece.size();
    for (qint64 done = 0; done < count; done += perBlock)
        file.write(count - done >= perBlock ? block : piece.repeated(count - done));
}

void nested(QFile &file, const QByteArray &open, const QByteArray &close, int depth)
{
    writeRepeated(file, open, depth);
    file.write("deep inside");
    writeRepeated(file, close, depth);
}

void text(QFile &file, qint64 bytes)
{
    const QByteArray line("Today we walked along the river to the old bridge, and the weather was kind to us.\n");
    writeRepeated(file, line, bytes / line.size());
}

// Noise does not compress: a picture of about the given size in bytes.
QByteArray noisePng(qint64 bytes)
{
    const int side = int(std::sqrt(double(bytes) / 4));
    QImage image(side, side, QImage::Format_ARGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < side; ++y)
        random.fillRange(reinterpret_cast<quint32 *>(image.scanLine(y)), side);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setCompression(1);
    writer.write(image);
    return png;
}

// A page of about the given megabytes, almost all of it one picture in a data: URL.
void pictured(QFile &file, int megabytes)
{
    file.write("<html><body><p>A picture:</p><img src=\"data:image/png;base64,");
    file.write(noisePng(qint64(megabytes) * 1024 * 1024 / 4 * 3 - 1024).toBase64());
    file.write("\"><p>after it</p></body></html>");
}

const QList<Shape> &shapes()
{
    static const QList<Shape> all {
        { "nested div x20,000", "divs-20k.html", [](QFile &f) { nested(f, "<div>", "</div>", 20000); } },
        { "nested div x200,000", "divs-200k.html", [](QFile &f) { nested(f, "<div>", "</div>", 200000); } },
        { "nested table x20,000", "tables-20k.html",
            [](QFile &f) { nested(f, "<table><tr><td>", "</td></tr></table>", 20000); } },
        { "flat table, 100,000 rows", "rows-100k.html",
            [](QFile &f) {
                f.write("<table>");
                writeRepeated(f, "<tr><td>a cell</td><td>another</td></tr>\n", 100000);
                f.write("</table>");
            } },
        { "flat div x100,000", "flat-div.html",
            [](QFile &f) { writeRepeated(f, "<div>a line of text</div>\n", 100000); } },
        { "flat p x100,000", "flat-p.html", [](QFile &f) { writeRepeated(f, "<p>a line of text</p>\n", 100000); } },
        { "b in p x100,000", "b-in-p.html",
            [](QFile &f) {
                f.write("<p>");
                writeRepeated(f, "some <b>bold</b> text ", 100000);
            } },
        { "br x100,000", "br.html", [](QFile &f) { writeRepeated(f, "a line of text<br>\n", 100000); } },
        { "style sheet of 5,000 rules, 20,000 p", "styled.html",
            [](QFile &f) {
                f.write("<html><head><style>");
                for (int i = 0; i < 5000; ++i)
                    f.write(QStringLiteral(".c%1 { color: #%2; }\n").arg(i).arg(i, 6, 16, QLatin1Char('0')).toLatin1());
                f.write("</style></head><body>");
                for (int i = 0; i < 20000; ++i)
                    f.write(QStringLiteral("<p class=\"c%1\">paragraph %2</p>\n").arg(i % 5000).arg(i).toLatin1());
                f.write("</body></html>");
            } },
        { "12 MB HTML, one data: image", "picture-12m.html", [](QFile &f) { pictured(f, 12); } },
        { "50 MB HTML, one data: image", "picture-50m.html", [](QFile &f) { pictured(f, 50); } },
        { "ELF program named .html", "program.html",
            [](QFile &f) {
                QFile program(QStringLiteral("/bin/ls"));
                program.open(QIODevice::ReadOnly);
                f.write(program.readAll());
            } },
        { "{\\rtf1 and 1 MB of random bytes", "random.rtf",
            [](QFile &f) {
                QByteArray noise(1024 * 1024, Qt::Uninitialized);
                QRandomGenerator(11).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
                f.write("{\\rtf1" + noise);
            } },
        { "8 MB text", "text-8m.txt", [](QFile &f) { text(f, qint64(8) * 1024 * 1024); } },
        { "16 MB text", "text-16m.txt", [](QFile &f) { text(f, qint64(16) * 1024 * 1024 - 100); } },
        { "32 MB text", "text-32m.txt", [](QFile &f) { text(f, qint64(32) * 1024 * 1024); } },
        { "250 MB text", "text-250m.txt", [](QFile &f) { text(f, qint64(250) * 1024 * 1024); } },
    };
    return all;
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
    for (const Shape &shape : shapes()) {
        if (!arguments.isEmpty() && !arguments.contains(QString::fromUtf8(shape.fileName)))
            continue;
        const QString path = QDir(folder.path()).filePath(QString::fromUtf8(shape.fileName));
        {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                qFatal("cannot write %s", qPrintable(path));
            shape.write(file);
        }
        const double megabytes = QFileInfo(path).size() / (1024.0 * 1024.0);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--import"), path });
        if (!child.waitForFinished(seconds * 1000)) {
            child.kill();
            child.waitForFinished();
            std::printf("%-36s %7.2f MB %12s %14s  stopped\n", shape.name, megabytes,
                qPrintable(QStringLiteral("> %1 s").arg(seconds)), "-");
        } else {
            const QList<QByteArray> answer = child.readAllStandardOutput().trimmed().split(' ');
            if (child.exitCode() != 0 || answer.size() < 3) {
                std::printf("%-36s %7.2f MB  failed (%d)\n", shape.name, megabytes, child.exitCode());
            } else {
                const double peak = answer.at(1).toLongLong() / 1024.0;
                std::printf("%-36s %7.2f MB %9lld ms %8.1f MB %3.1fx  %s\n", shape.name, megabytes,
                    answer.at(0).toLongLong(), peak, peak / megabytes, answer.mid(2).join(' ').constData());
            }
        }
        std::fflush(stdout);
        QFile::remove(path);
    }
    return 0;
}
