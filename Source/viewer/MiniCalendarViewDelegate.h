// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>

class MiniCalendarView;

// What the month calendar asks of its owner: the status of a day and the day the user picked.
class MiniCalendarViewDelegate
{
public:
    struct NoteStatus
    {
        bool hasNotes = false;
        bool hasFavorite = false; // looked at only when hasNotes
        bool operator==(const NoteStatus &) const = default;
    };

    virtual ~MiniCalendarViewDelegate() = default;
    // Asked for each of the 42 day cells on every repaint, so it must be cheap. date is the first
    // moment of the cell's day in the view's calendar.
    virtual NoteStatus miniCalendarViewNoteStatusForDate(MiniCalendarView *view, const QDateTime &date) = 0;
    // The user pressed and released on the mark of that day (the same date as asked for above).
    virtual void miniCalendarViewSelectNoteWithDateAssigned(MiniCalendarView *view, const QDateTime &date) = 0;
};
