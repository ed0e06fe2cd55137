// SPDX-License-Identifier: MIT
#include "platform/LocalizedStrings.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMutex>

#include <optional>

namespace {

// Guards directory and tables together; lookup holds it throughout because table() hands back a
// reference into tables, which setTableDirectory clears.
QMutex mutex;
QString directory = QStringLiteral(":/strings");
// Parsed tables by file path; none for a file that is missing or not a JSON object.
QHash<QString, std::optional<QHash<QString, QString>>> tables;

// Each path is opened and parsed at most once while the directory stays the same; a missing or
// malformed file is kept as none, so it is not read again. The reference returned holds only until
// the next insert into tables.
const std::optional<QHash<QString, QString>> &table(const QString &path)
{
    auto it = tables.find(path);
    if (it != tables.end())
        return *it;
    std::optional<QHash<QString, QString>> parsed;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        if (document.isObject()) {
            // A JSON object yields a table even when none of its values is text; values that are
            // not strings are skipped.
            parsed.emplace();
            const QJsonObject object = document.object();
            for (auto entry = object.begin(); entry != object.end(); ++entry) {
                if (entry.value().isString())
                    parsed->insert(entry.key(), entry.value().toString());
            }
        }
    }
    return *tables.insert(path, std::move(parsed));
}

QStringList languages()
{
    QStringList names;
    // Dashes become underscores and each name is followed by its base: uiLanguages de-DE, en-US
    // gives de_DE, de, en_US, en, with repeats dropped.
    for (QString language : QLocale().uiLanguages()) {
        language.replace(QLatin1Char('-'), QLatin1Char('_'));
        if (!names.contains(language))
            names << language;
        const QString base = language.section(QLatin1Char('_'), 0, 0);
        if (!names.contains(base))
            names << base;
    }
    return names;
}

}

QString LocalizedStrings::lookup(const QString &tableName, const QString &key, const QString &defaultText)
{
    QMutexLocker lock(&mutex);
    const QDir root(directory);
    for (const QString &language : languages()) {
        const auto &entries = table(root.filePath(language + QLatin1Char('/') + tableName + QStringLiteral(".json")));
        if (entries) {
            const auto it = entries->constFind(key);
            if (it != entries->constEnd())
                return *it;
        }
    }
    return defaultText.isEmpty() ? key : defaultText;
}

void LocalizedStrings::setTableDirectory(const QString &newDirectory)
{
    QMutexLocker lock(&mutex);
    directory = newDirectory;
    // The cached tables were read from the old directory, so all of them are dropped.
    tables.clear();
}

QString LocalizedStrings::tableDirectory()
{
    QMutexLocker lock(&mutex);
    return directory;
}
