// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QString>

// One occurrence of a calendar event, as the calendar store hands it out. Times are UTC; an all-day
// event runs from the start of its first local day to the start of the day after its last one.
struct CalendarEvent
{
    QString title;
    QDateTime startDate;
    QDateTime endDate;
    bool allDay = false;

    bool operator==(const CalendarEvent &) const = default;
};
