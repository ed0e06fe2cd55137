// SPDX-License-Identifier: MIT
#include "platform/TextCollation.h"

#include <QCollator>
#include <QLocale>

#include <sqlcipher/sqlite3.h>

#include <memory>

namespace {

QCollator &collator()
{
    // QCollator is costly to set up: keep one per thread and rebuild it when the default locale changes.
    thread_local std::unique_ptr<QCollator> cached;
    const QLocale locale;
    // A default-constructed QLocale is the current default, so a QLocale::setDefault call makes
    // the next comparison on each thread rebuild its collator.
    if (!cached || cached->locale() != locale) {
        cached = std::make_unique<QCollator>(locale);
        cached->setCaseSensitivity(Qt::CaseInsensitive);
        cached->setNumericMode(false);
        cached->setIgnorePunctuation(false);
    }
    return *cached;
}

// SQLite passes byte counts rather than terminated strings, and the first argument is the null
// user data given in registerWith.
int compareUtf8(void *, int lengthA, const void *a, int lengthB, const void *b)
{
    return TextCollation::compare(QString::fromUtf8(static_cast<const char *>(a), lengthA),
                                  QString::fromUtf8(static_cast<const char *>(b), lengthB));
}

}

int TextCollation::compare(const QString &a, const QString &b)
{
    const int result = collator().compare(a, b);
    // Any sign from QCollator is clamped, so a result of 37 becomes 1.
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

const char *TextCollation::sqlName()
{
    return "LARKWAY_NAME";
}

bool TextCollation::registerWith(sqlite3 *database)
{
    // SQLITE_UTF8 makes SQLite hand compareUtf8 UTF-8 text whatever the database encoding.
    return sqlite3_create_collation_v2(database, sqlName(), SQLITE_UTF8, nullptr, compareUtf8, nullptr) == SQLITE_OK;
}
