// SPDX-License-Identifier: MIT
#include "support/CalendarText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace CalendarText {

QString calendar(const QString &events, const QString &timezones)
{
    QString text = QStringLiteral("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Test//EN\n") + timezones + events
        + QStringLiteral("END:VCALENDAR\n");
    // Every CRLF becomes LF first and then every LF becomes CRLF, so mixed input comes out uniform
    // and no line ends up with a doubled CR.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
}

QString calendar(const QStringList &events)
{
    return calendar(events.join(QString()));
}

QString vevent(const QString &uid, const QString &title, const QString &lines)
{
    QString properties = lines;
    // Trailing line ends are chopped so the template's own newline before END:VEVENT leaves no
    // empty line.
    while (properties.endsWith(u'\n') || properties.endsWith(u'\r'))
        properties.chop(1);
    return QStringLiteral("BEGIN:VEVENT\nUID:%1\nSUMMARY:%2\n%3\nEND:VEVENT\n").arg(uid, title, properties);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // The parent folder is made first. A short write fails just as a failed open does.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

}
