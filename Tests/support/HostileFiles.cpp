// SPDX-License-Identifier: MIT
#include "support/HostileFiles.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>

#include <cmath>

namespace HostileFiles {

namespace {

// count copies of piece, written a block at a time.
void writeRepeated(QFile &file, const QByteArray &piece, qint64 count)
{
    // The block holds as many whole copies of piece as fit in 64 KiB, and at least one; piece must
    // not be empty, as its size divides. For "<div>a line of text</div>\n" (26 bytes) that is
    // 65536 / 26 = 2520 copies, a block of 65,520 bytes.
    const QByteArray block = piece.repeated(std::max<qint64>(1, 65536 / piece.size()));
    // The loop writes whole blocks while at least perBlock copies remain, then the rest as one
    // shorter run. For count 100,000 and perBlock 2520 that is 39 blocks (98,280 copies) and then
    // 1,720 copies.
    const qint64 perBlock = block.size() / piece.size();
    // done passes count after the last short write, which ends the loop; a count of zero writes
    // nothing.
    for (qint64 done = 0; done < count; done += perBlock)
        file.write(count - done >= perBlock ? block : piece.repeated(count - done));
}

// Writes depth openings, the text, then depth closings, so the nesting stays balanced: depth
// 20,000 of "<div>" makes 100,000 bytes of openings alone.
void nested(QFile &file, const QByteArray &open, const QByteArray &close, int depth)
{
    writeRepeated(file, open, depth);
    // The marker sits at the innermost level, after every opening and before every closing.
    file.write("deep inside");
    writeRepeated(file, close, depth);
}

// Lines of ordinary text, at most the given bytes, the last one "deep inside".
void text(QFile &file, qint64 bytes)
{
    const QByteArray line("Today we walked along the river to the old bridge, and the weather was kind to us.\n");
    const QByteArray last("deep inside\n");
    // Only whole lines are written, so the file never passes bytes. The line is 83 bytes and the
    // last one 12, so for 1 MB that is (1,048,576 - 12) / 83 = 12,633 lines, and the file ends at
    // 1,048,551 bytes.
    writeRepeated(file, line, (bytes - last.size()) / line.size());
    file.write(last);
}

// A page of about the given bytes, almost all of it one picture in a data: URL.
void pictured(QFile &file, qint64 bytes)
{
    file.write("<html><body><p>A picture:</p><img src=\"data:image/png;base64,");
    // Base64 turns 3 bytes into 4, so bytes / 4 * 3 bytes of PNG make about bytes of text, with
    // 1024 left for the markup around it. For 12 MB that asks for a PNG of 9,436,160 bytes.
    file.write(noisePng(bytes / 4 * 3 - 1024).toBase64());
    file.write("\"><p>deep inside</p></body></html>");
}

// Sizes in MB are binary, so 12 MB is 12,582,912 bytes.
constexpr qint64 megabyte = 1024 * 1024;

}

QByteArray noisePng(qint64 bytes)
{
    // ARGB32 takes 4 bytes a pixel, so a square of this side holds about bytes of pixels, and
    // random pixels barely shrink as PNG. For 9,436,160 bytes that is 2,359,040 pixels and a side
    // of 1535.
    const int side = int(std::sqrt(double(bytes) / 4));
    QImage image(side, side, QImage::Format_ARGB32);
    // The fixed seed gives the same noise on every run, so each write of a shape makes the same
    // file.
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

const QList<Shape> &shapes()
{
    // Built once, on the first call, so every caller gets the same list in the same order.
    static const QList<Shape> all {
        { QStringLiteral("divs-20k.html"), QStringLiteral("nested div x20,000"),
            [](QFile &f) { nested(f, "<div>", "</div>", 20000); } },
        { QStringLiteral("divs-200k.html"), QStringLiteral("nested div x200,000"),
            [](QFile &f) { nested(f, "<div>", "</div>", 200000); } },
        { QStringLiteral("tables-20k.html"), QStringLiteral("nested table x20,000"),
            [](QFile &f) { nested(f, "<table><tr><td>", "</td></tr></table>", 20000); } },
        { QStringLiteral("rows-100k.html"), QStringLiteral("flat table, 100,000 rows"),
            [](QFile &f) {
                // One table holding 100,000 rows.
                f.write("<table>");
                writeRepeated(f, "<tr><td>a cell</td><td>another</td></tr>\n", 100000);
                f.write("</table>");
            } },
        { QStringLiteral("flat-div.html"), QStringLiteral("flat div x100,000"),
            [](QFile &f) { writeRepeated(f, "<div>a line of text</div>\n", 100000); } },
        { QStringLiteral("flat-p.html"), QStringLiteral("flat p x100,000"),
            [](QFile &f) { writeRepeated(f, "<p>a line of text</p>\n", 100000); } },
        { QStringLiteral("b-in-p.html"), QStringLiteral("b in p x100,000"),
            [](QFile &f) {
                // The paragraph is left open, with 100,000 bold runs inside it.
                f.write("<p>");
                writeRepeated(f, "some <b>bold</b> text ", 100000);
            } },
        { QStringLiteral("br.html"), QStringLiteral("br x100,000"),
            [](QFile &f) { writeRepeated(f, "a line of text<br>\n", 100000); } },
        { QStringLiteral("styled.html"), QStringLiteral("style sheet of 5,000 rules, 20,000 p"),
            [](QFile &f) {
                f.write("<html><head><style>");
                // Rules .c0 to .c4999, each colour being i as six hex digits, so i = 255 gives
                // "#0000ff".
                for (int i = 0; i < 5000; ++i)
                    f.write(QStringLiteral(".c%1 { color: #%2; }\n").arg(i).arg(i, 6, 16, QLatin1Char('0')).toLatin1());
                f.write("</style></head><body>");
                // The 20,000 paragraphs cycle through the 5,000 classes (i % 5000), so each rule
                // matches four paragraphs.
                for (int i = 0; i < 20000; ++i)
                    f.write(QStringLiteral("<p class=\"c%1\">deep inside %2</p>\n").arg(i % 5000).arg(i).toLatin1());
                f.write("</body></html>");
            } },
        { QStringLiteral("picture-12m.html"), QStringLiteral("12 MB HTML, one data: image"),
            [](QFile &f) { pictured(f, 12 * megabyte); } },
        { QStringLiteral("picture-50m.html"), QStringLiteral("50 MB HTML, one data: image"),
            [](QFile &f) { pictured(f, 50 * megabyte); } },
        { QStringLiteral("program.html"), QStringLiteral("program named .html"),
            [](QFile &f) {
                // The running program's own binary, at most its first megabyte; when it cannot be
                // opened, the file stays empty.
                QFile program(QCoreApplication::applicationFilePath());
                if (program.open(QIODevice::ReadOnly))
                    f.write(program.read(megabyte));
            } },
        { QStringLiteral("random.rtf"), QStringLiteral("{\\rtf1 and 1 MB of random bytes"),
            [](QFile &f) {
                QByteArray noise(megabyte, Qt::Uninitialized);
                // 1 MB is a whole number of 32-bit words, so size / 4 values fill every byte; seed
                // 11 makes the noise repeat on each run.
                QRandomGenerator(11).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
                f.write("{\\rtf1" + noise);
            } },
        { QStringLiteral("text-1m.txt"), QStringLiteral("1 MB text"), [](QFile &f) { text(f, megabyte); } },
        { QStringLiteral("text-4m.txt"), QStringLiteral("4 MB text"), [](QFile &f) { text(f, 4 * megabyte); } },
        { QStringLiteral("text-8m.txt"), QStringLiteral("8 MB text"), [](QFile &f) { text(f, 8 * megabyte); } },
        { QStringLiteral("text-16m.txt"), QStringLiteral("16 MB text"), [](QFile &f) { text(f, 16 * megabyte); } },
        { QStringLiteral("text-32m.txt"), QStringLiteral("32 MB text"), [](QFile &f) { text(f, 32 * megabyte); } },
        // Sparse: only its size is ever looked at.
        { QStringLiteral("huge.txt"), QStringLiteral("250 MB file"), [](QFile &f) { f.resize(250 * megabyte); } },
    };
    return all;
}

bool write(const QString &fileName, const QString &path)
{
    // Shapes are found by file name; the first that matches is written.
    for (const Shape &shape : shapes()) {
        if (shape.fileName != fileName)
            continue;
        QFile file(path);
        // Opening write-only truncates a file already at path.
        if (!file.open(QIODevice::WriteOnly))
            return false;
        shape.write(file);
        // The shape's writes are not checked one by one; flush and the device's error state report
        // any failure among them.
        return file.flush() && file.error() == QFileDevice::NoError;
    }
    // No shape has that file name.
    return false;
}

}
