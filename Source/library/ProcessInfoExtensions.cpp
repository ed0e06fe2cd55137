// SPDX-License-Identifier: MIT
#include "library/ProcessInfoExtensions.h"

#include <QDir>
#include <QFile>

namespace ProcessInfoExtensions {

namespace {

QByteArray firstLine(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty, which matches neither expected value.
    return file.open(QIODevice::ReadOnly) ? file.readLine(64).trimmed() : QByteArray();
}

}

bool systemUsingACAdapter(const QString &powerSupplyDirectory)
{
    const QDir dir(powerSupplyDirectory);
    // Each subdirectory is one supply. The first mains supply whose online file reads "1" decides.
    for (const QString &supply : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString path = dir.filePath(supply);
        if (firstLine(path + QStringLiteral("/type")) == "Mains" && firstLine(path + QStringLiteral("/online")) == "1")
            return true;
    }
    return false;
}

}
