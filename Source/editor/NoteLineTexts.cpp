// SPDX-License-Identifier: MIT
#include "editor/NoteLineTexts.h"

#include "library/DateFormatter.h"
#include "store/EntryReads.h"
#include "store/NoteManager.h"
#include "store/TagAssignmentLog.h"
#include "weather/WeatherWrapper.h"

#include <QStringList>

#include <algorithm>

namespace {

QString dayText(const QDateTime &date, DateFormatter::Style style)
{
    // No explicit calendar is given and the time style is None, so only the day shows. dateLine
    // and windowTitle differ only in the date style.
    return DateFormatter::dateFormatterWithCalendarDateStyleTimeStyle(std::nullopt, style, DateFormatter::Style::None)
        .stringFromDate(date);
}

}

QString NoteLineTexts::dateLine(const QDateTime &dateAssigned)
{
    return dayText(dateAssigned, DateFormatter::Style::Full);
}

QString NoteLineTexts::windowTitle(const QDateTime &dateAssigned)
{
    return dayText(dateAssigned, DateFormatter::Style::Long);
}

std::optional<QString> NoteLineTexts::tagsLine(const TagAssignmentLog &log, const NoteManager &store)
{
    QStringList names;
    for (const TagAssignmentEntry &entry : log) {
        if (entry.status == TagAssignmentStatus::Unassigned)
            continue;
        std::optional<Tag> tag;
        // A tag that cannot be read is no tag gone.
        if (!store.entries().readTag(entry.tagIdentifier, tag))
            return std::nullopt;
        if (tag)
            names.append(tag->name);
    }
    // The stable sort keeps names that differ only in case in the log's order; for example, "work"
    // logged before "Work" stays first.
    std::stable_sort(names.begin(), names.end(),
        [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    return names.join(QStringLiteral("  |  "));
}

QString NoteLineTexts::infoLine(const QString &weatherField, const QString &placePart)
{
    QString weatherPart;
    if (!weatherField.isEmpty())
        weatherPart = WeatherWrapper::synopsisFromField(weatherField).value_or(QString());
    if (!weatherPart.isEmpty() && !placePart.isEmpty())
        return weatherPart + QStringLiteral("\u2014") + placePart;
    // Either part alone is shown bare, and both empty give an empty string. A field with no
    // synopsis counts as empty.
    return weatherPart.isEmpty() ? placePart : weatherPart;
}
