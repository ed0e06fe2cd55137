// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// iCalendar text for tests and benchmarks, written the way calendar programs write it (CRLF lines).
namespace CalendarText {

// A calendar of the events (and time zones); lines may end in LF or CRLF.
QString calendar(const QString &events, const QString &timezones = {});
QString calendar(const QStringList &events);
// One event: lines holds its times and anything else, one property a line.
QString vevent(const QString &uid, const QString &title, const QString &lines);
// Writes a file, making its folder; false when it cannot.
bool writeFile(const QString &path, const QByteArray &bytes);

}
