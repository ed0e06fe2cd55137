// SPDX-License-Identifier: MIT
#include "shared/StartOfDayFinder.h"

#include "shared/StartOfDay.h"

#include <ctime>

namespace {

constexpr qint64 msecsPerDay = 24 * 3600 * 1000;
// The instants whose local time the C library converts the same way startOfDay does: from about the
// year 900 (zone files start with the local mean time, which the C library applies before 1970 too).
constexpr qint64 ordinaryFrom = -(qint64(1) << 35) * 1000;
constexpr qint64 ordinaryUntil = qint64(0x7fffffff) * 1000 - 2 * msecsPerDay;

struct LocalTime
{
    int year;
    int dayOfYear;
    qint64 msecsSinceMidnight;
    long utcOffset;
};

LocalTime localTime(qint64 msecs)
{
    const qint64 seconds = msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
    const struct tm local = StartOfDayFinder::localTimeOf(msecs);
    const qint64 sinceMidnight = (qint64(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) * 1000;
    return { local.tm_year, local.tm_yday, sinceMidnight + (msecs - seconds * 1000), long(local.tm_gmtoff) };
}

bool sameDay(const LocalTime &a, const LocalTime &b)
{
    return a.year == b.year && a.dayOfYear == b.dayOfYear;
}

}

struct tm StartOfDayFinder::localTimeOf(qint64 msecs)
{
    const time_t time = time_t(msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000));
    struct tm local = {};
    localtime_r(&time, &local);
    return local;
}

StartOfDayFinder::StartOfDayFinder()
{
    // The rules as they are now; startOfDay reads them afresh in the same way.
    ::tzset();
}

qint64 StartOfDayFinder::startOfDay(qint64 msecs)
{
    if (msecs >= m_dayBegins && msecs < m_dayEnds)
        return m_dayBegins;
    if (findOrdinaryDay(msecs))
        return m_dayBegins;

    // A day with a clock change near its ends: asked the slow way.
    const QDateTime day = ::startOfDay(QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC));
    m_dayBegins = day.toMSecsSinceEpoch();
    // Any instant 36 hours on lies in the next day, whatever its length.
    m_dayEnds = ::startOfDay(day.addSecs(36 * 3600)).toMSecsSinceEpoch();
    if (m_dayEnds <= msecs || m_dayBegins > msecs)
        m_dayEnds = m_dayBegins;
    return m_dayBegins;
}

bool StartOfDayFinder::findOrdinaryDay(qint64 msecs)
{
    if (msecs < ordinaryFrom || msecs >= ordinaryUntil)
        return false;
    const LocalTime local = localTime(msecs);
    const qint64 begins = msecs - local.msecsSinceMidnight;
    const qint64 ends = begins + msecsPerDay;
    if (begins < ordinaryFrom + 1)
        return false;
    // Midnight at both ends, one offset between them (so no clock change inside the day), and the
    // instant before each midnight on the day before it.
    const LocalTime first = localTime(begins);
    const LocalTime next = localTime(ends);
    if (first.msecsSinceMidnight != 0 || next.msecsSinceMidnight != 0 || first.utcOffset != local.utcOffset
        || next.utcOffset != local.utcOffset || !sameDay(first, local))
        return false;
    if (sameDay(localTime(begins - 1), first) || sameDay(localTime(ends - 1), next))
        return false;
    m_dayBegins = begins;
    m_dayEnds = ends;
    return true;
}
