// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class QFile;

// Files made to hurt an import: deep nesting, a large data: picture, a style sheet of many rules
// over many paragraphs, tables and paragraphs by the hundred thousand, a program named as a page,
// random bytes behind an RTF header, plain text of several sizes and files past the size an import
// takes. The import's tests and its benchmark read the same files.
namespace HostileFiles {

struct Shape
{
    QString fileName; // names a shape and gives the suffix that decides how it is read
    QString description;
    std::function<void(QFile &)> write;
};

// Every shape, in the order the benchmark takes them.
const QList<Shape> &shapes();

// Writes the shape of that file name to path; false when there is no such shape or the file cannot
// be written.
bool write(const QString &fileName, const QString &path);

// A picture of noise, which does not compress: about the given number of bytes as PNG.
QByteArray noisePng(qint64 bytes);

}
