// SPDX-License-Identifier: MIT
#include "library/SoftwareUpdateSupport.h"

#include "library/StringExtensions.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QHash>

namespace SoftwareUpdateSupport {

namespace {

// Empty means no override. It is set by setOsReleasePath and read on every systemVersionNumber
// call.
QString configuredOsReleasePath;

QString defaultOsReleasePath()
{
    const QString etc = QStringLiteral("/etc/os-release");
    // The /usr/lib file is answered when /etc has none, without checking that it exists. A missing
    // file later reads as version 0.
    return QFile::exists(etc) ? etc : QStringLiteral("/usr/lib/os-release");
}

// The value of a KEY=value line, with its quotes and backslash escapes taken out.
QString unquoted(QStringView value)
{
    value = value.trimmed();
    // Quotes are removed only when the same kind opens and closes. Each backslash keeps the
    // character after it literally, so a quoted a\"b gives a"b, and a final lone backslash stays.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size())
            ++i;
        text += value[i];
    }
    return text;
}

std::optional<QString> versionIdentifier(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // os-release is a handful of short lines; more is not one.
    const QByteArray contents = file.read(64 * 1024);
    // The first trimmed line that begins with VERSION_ID= wins. Trimming also drops a carriage
    // return, and 11 is the length of that prefix.
    for (const QByteArray &line : contents.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.startsWith(QLatin1String("VERSION_ID=")))
            return unquoted(QStringView(text).mid(11));
    }
    return std::nullopt;
}

}

QUrl listURL(const QString &fileName, const UserDefaults &defaults)
{
    QString server = defaults.stringValue(ServerURLKey);
    if (server.isEmpty())
        server = DefaultServerURL;
    if (!server.endsWith(QLatin1Char('/')))
        server += QLatin1Char('/');
    return QUrl(server).resolved(QUrl(fileName));
}

int systemVersionNumberFromOsRelease(const QString &path)
{
    const std::optional<QString> version = versionIdentifier(path);
    if (!version || version->isEmpty())
        return 0;
    QStringList parts = version->split(QLatin1Char('.'));
    if (parts.size() > 3)
        return 0;
    while (parts.size() < 3)
        parts << QStringLiteral("0");
    bool ok = false;
    // The joined parts are read as hexadecimal, so "22.04" becomes "22040", which is 0x22040. A
    // part with a non-hexadecimal character fails the conversion and gives 0.
    const int number = parts.join(QString()).toInt(&ok, 16);
    return ok ? number : 0;
}

int systemVersionNumber()
{
    // The cache is keyed by path, so a changed setOsReleasePath gets its own entry. Each path is
    // read only once, so later edits to that file are not seen.
    static QHash<QString, int> numbers;
    const QString path = configuredOsReleasePath.isEmpty() ? defaultOsReleasePath() : configuredOsReleasePath;
    auto found = numbers.constFind(path);
    if (found == numbers.cend())
        found = numbers.insert(path, systemVersionNumberFromOsRelease(path));
    return *found;
}

void setOsReleasePath(const QString &path)
{
    configuredOsReleasePath = path;
}

QString minimumOSText(qint64 value, bool fiveDigitsFrom65001)
{
    const QString digits = QString::number(value, 16);
    // The threshold compares the value itself, not its digits. For example, 0x1095 gives "1095",
    // which is sliced into "10", "9" and "5" and written as "10.9.5".
    const bool fiveDigits = fiveDigitsFrom65001 && value >= 65001;
    const qsizetype minorLength = fiveDigits ? 2 : 1;
    auto slice = [&digits](qsizetype from, qsizetype length) {
        return StringExtensions::leadingInteger(QStringView(digits).mid(from, length));
    };
    return QStringLiteral("%1.%2.%3").arg(slice(0, 2)).arg(slice(2, minorLength)).arg(slice(2 + minorLength, 1));
}

std::optional<QVariantMap> dictionaryValue(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    return value.typeId() == QMetaType::QVariantMap ? std::optional(value.toMap()) : std::nullopt;
}

std::optional<QString> stringValue(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    return value.typeId() == QMetaType::QString ? std::optional(value.toString()) : std::nullopt;
}

bool isSkipped(const UserDefaults &defaults, const QString &key, const QString &version)
{
    const QVariant value = defaults.value(key);
    // Anything but a text, including a missing preference, never counts as skipped.
    return value.typeId() == QMetaType::QString && value.toString() == version;
}

std::optional<QUrl> browsableURL(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QUrl url(value.toString(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // StrictMode parsing plus these checks refuse relative addresses, addresses without a host,
    // and any scheme other than http or https, such as file: or javascript:.
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return url;
}

}
