// SPDX-License-Identifier: MIT
#include "weather/VLPeriod.h"

#include "library/DateExtensions.h"

#include <QHash>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace {

// Whole seconds since the reference date, floored.
qint64 wholeSeconds(const QDateTime &date)
{
    // Floors, so negative times round down: -1500 ms becomes -2 s. Likewise 10:00:00.200 and
    // 10:00:00.700 fall in the same second.
    return qint64(std::floor(date.toMSecsSinceEpoch() / 1000.0));
}

}

VLPeriod::VLPeriod(const QDateTime &startDate, const QDateTime &endDate)
    : m_startDate(startDate)
    , m_endDate(endDate)
{
}

VLPeriod VLPeriod::periodWithStartDate(const QDateTime &startDate, const QDateTime &endDate)
{
    return VLPeriod(startDate, endDate);
}

size_t VLPeriod::hash() const
{
    // Equal periods give equal sums, as operator== requires. A period and its reverse also give
    // the same sum.
    return qHash(m_startDate) + qHash(m_endDate);
}

QString VLPeriod::description() const
{
    return QStringLiteral("VLPeriod\tstartDate=%1\tendDate=%2")
        .arg(DateExtensions::descriptionWithDefaultTimeZone(m_startDate),
             DateExtensions::descriptionWithDefaultTimeZone(m_endDate));
}

bool VLPeriod::containsDate(const QDateTime &date) const
{
    const qint64 seconds = wholeSeconds(date);
    // Both ends count, so any date within the end's last whole second is inside.
    return wholeSeconds(m_startDate) <= seconds && seconds <= wholeSeconds(m_endDate);
}

bool VLPeriod::intersectsPeriod(const VLPeriod &other) const
{
    // Testing in both directions catches one period lying wholly inside the other, where neither
    // end of the outer period falls in the inner one.
    return containsDate(other.m_startDate) || containsDate(other.m_endDate) || other.containsDate(m_startDate)
        || other.containsDate(m_endDate);
}

bool VLPeriod::intersectsButDoesNotTouchEdgesOfPeriod(const VLPeriod &other) const
{
    // Compared exactly, so periods that meet end to start at one instant are turned away here even
    // though intersectsPeriod accepts them.
    return intersectsPeriod(other) && m_startDate != other.m_endDate && other.m_startDate != m_endDate;
}

std::optional<VLPeriod> VLPeriod::periodByJoiningPeriod(const VLPeriod &other) const
{
    if (!intersectsPeriod(other))
        return std::nullopt;
    // Example: 1–3 joined with 2–5 gives 1–5; 1–3 with 4–5 gives nothing.
    return VLPeriod(std::min(m_startDate, other.m_startDate), std::max(m_endDate, other.m_endDate));
}

std::optional<QList<VLPeriod>> VLPeriod::minusPeriod(const VLPeriod &other) const
{
    // Example: 1–10 minus 3–4 gives 1–3 and 4–10, which share the edges of the other period; 1–10
    // minus 0–12 gives an empty list.
    if (!intersectsButDoesNotTouchEdgesOfPeriod(other))
        return std::nullopt;
    QList<VLPeriod> pieces;
    if (m_startDate < other.m_startDate)
        pieces.append(VLPeriod(m_startDate, other.m_startDate));
    if (other.m_endDate < m_endDate)
        pieces.append(VLPeriod(other.m_endDate, m_endDate));
    return pieces;
}

void VLPeriod::consolidatePeriods(QList<VLPeriod> &periods)
{
    if (periods.size() < 2)
        return;
    // The sort is stable, so periods with equal starts keep their input order.
    std::stable_sort(periods.begin(), periods.end(),
                     [](const VLPeriod &a, const VLPeriod &b) { return a.m_startDate < b.m_startDate; });
    qsizetype i = 0;
    while (i + 1 < periods.size()) {
        if (auto joined = periods[i].periodByJoiningPeriod(periods[i + 1])) {
            // The join is tried again with the period after it.
            periods[i] = *joined;
            periods.removeAt(i + 1);
        } else {
            i += 2;
        }
    }
}

QList<VLPeriod> VLPeriod::periodsByJoiningPeriods(const QList<VLPeriod> &periods)
{
    QList<VLPeriod> copy = periods;
    consolidatePeriods(copy);
    return copy;
}

QVariantMap VLPeriod::archived() const
{
    return { { QStringLiteral("startDate"), m_startDate }, { QStringLiteral("endDate"), m_endDate } };
}

std::optional<VLPeriod> VLPeriod::fromArchive(const QVariantMap &archive)
{
    const QVariant start = archive.value(QStringLiteral("startDate"));
    const QVariant end = archive.value(QStringLiteral("endDate"));
    // Both values must already be date-times; a missing key or any other type rejects the whole
    // archive.
    if (start.typeId() != QMetaType::QDateTime || end.typeId() != QMetaType::QDateTime)
        return std::nullopt;
    return VLPeriod(start.toDateTime(), end.toDateTime());
}
