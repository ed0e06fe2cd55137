// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <ctime>

// Cuts many instants into their days, answering what startOfDay answers for each, far faster: the
// system's time zone is read once, when the finder is made, and the day last found is kept, so
// instants in date order cost next to nothing. Made afresh for each batch of instants, so a change of
// the system's zone is followed from the next batch on.
class StartOfDayFinder
{
public:
    StartOfDayFinder();

    // The first instant of the local day of msecs (milliseconds since the epoch, UTC), in the same
    // milliseconds; the same instant startOfDay gives.
    qint64 startOfDay(qint64 msecs);

    // The C library's local time of msecs, the second rounded down (so an instant before 1970 falls
    // in its own second).
    static struct tm localTimeOf(qint64 msecs);

private:
    // The day [begins, ends) of msecs when it is an ordinary one: it starts at local midnight and
    // lasts 24 hours with one UTC offset throughout; false otherwise.
    bool findOrdinaryDay(qint64 msecs);

    qint64 m_dayBegins = 0;
    qint64 m_dayEnds = 0; // equal to m_dayBegins while no day is known
};
