// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// A span of time from startDate to endDate, both included.
class VLPeriod
{
public:
    VLPeriod(const QDateTime &startDate, const QDateTime &endDate);
    static VLPeriod periodWithStartDate(const QDateTime &startDate, const QDateTime &endDate);

    QDateTime startDate() const { return m_startDate; }
    QDateTime endDate() const { return m_endDate; }

    friend bool operator==(const VLPeriod &a, const VLPeriod &b)
    {
        return a.m_startDate == b.m_startDate && a.m_endDate == b.m_endDate;
    }
    size_t hash() const;
    // "VLPeriod\tstartDate=<date>\tendDate=<date>", dates in the system time zone.
    QString description() const;

    // Compared in whole seconds.
    bool containsDate(const QDateTime &date) const;
    bool intersectsPeriod(const VLPeriod &other) const;
    bool intersectsButDoesNotTouchEdgesOfPeriod(const VLPeriod &other) const;
    // The earliest start to the latest end of two intersecting periods.
    std::optional<VLPeriod> periodByJoiningPeriod(const VLPeriod &other) const;
    // The one or two pieces the other period leaves uncovered; none when they do not overlap (or
    // only touch), empty when they are equal.
    std::optional<QList<VLPeriod>> minusPeriod(const VLPeriod &other) const;

    // Sorts by start, then joins neighbours that intersect, in place.
    static void consolidatePeriods(QList<VLPeriod> &periods);
    static QList<VLPeriod> periodsByJoiningPeriods(const QList<VLPeriod> &periods);

    // Archived under the keys "startDate" and "endDate".
    QVariantMap archived() const;
    static std::optional<VLPeriod> fromArchive(const QVariantMap &archive);

private:
    QDateTime m_startDate;
    QDateTime m_endDate;
};
