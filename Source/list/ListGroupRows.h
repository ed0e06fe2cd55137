// SPDX-License-Identifier: MIT
#pragma once

#include "list/InterfaceNote.h"
#include "platform/KeyValueObject.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

class ListViewController;

// The list's month headers: while the list is sorted by assigned date, one group row heads each
// month of the listed entries. Works out the months that need a header, adds and drops header rows
// as the listed entries change, and names a header's month. Main thread only.
class ListGroupRows
{
public:
    // One month group while the groups are worked out.
    struct GroupRowTuple
    {
        QDateTime date; // the group row's dateAssigned: the last second of the month
        qint64 month = 0;
        qint64 year = 0;
        bool describesSameGroup(const GroupRowTuple &other) const
        {
            return month == other.month && year == other.year;
        }
    };

    // The month and year of the date in the current time zone; date is the given date.
    static GroupRowTuple groupRowTupleForDate(const QDateTime &date);
    // 23:59:59 local time on the last day of the date's month; the date itself when that fails.
    static QDateTime endOfMonthForDate(const QDateTime &date);
    // "MARCH 2016": the month's name in the user's locale and the year, upper-cased.
    static QString headerTextForGroupRow(const InterfaceNote &row);
    static InterfaceNotePointer makeGroupRow(const GroupRowTuple &tuple);

    explicit ListGroupRows(const ListViewController &list);

    // One tuple per month of the entry rows, in the order the months first appear; none unless the
    // list is sorted by assigned date.
    QList<GroupRowTuple> groupRowTuplesForRows(const QList<InterfaceNotePointer> &rows) const;
    // Adds a header for each month of the arranged entries that has none and drops the headers of
    // months with no entry left.
    void updateGroupRows();
    // How many header rows the list's content holds.
    qint64 count() const { return m_headers.size(); }
    // The arranged rows of the month headers, ascending.
    std::vector<int> groupRowPositions() const;
    // The list's content was replaced: the headers are found in it again.
    void findHeaders();
    // Makes ahead the headers the months of these rows lack, so that showing them later (a search
    // widened while rows are still being read) costs no header making.
    void prepareHeadersForRows(const QList<InterfaceNotePointer> &rows);
    // The system's time zone changed: every entry takes the month of its date in the new zone and
    // every header the end of its month there, and the rows are arranged again in one go. The
    // headers are then brought in line by updateGroupRows().
    void followTimeZone();

private:
    // The month and header flag of each arranged row, read from the controller's sort numbers when
    // it has them (sorted by date: the month, then the header first) rather than from the rows.
    struct RowKeys
    {
        const QList<std::shared_ptr<KeyValueObject>> *arranged = nullptr;
        const qint64 *monthKeys = nullptr; // ~month when descending
        const qint64 *headerKeys = nullptr; // ~1 for a header, ~0 for an entry
        bool descending = false;
        // Equal for the rows of one month, whatever the direction.
        qint64 monthKeyAt(qsizetype row) const;
        qint64 monthAt(qsizetype row) const;
        bool isHeaderAt(qsizetype row) const;
    };
    RowKeys rowKeys() const;

    const ListViewController &m_list;
    // The header rows in the content, kept so that finding them never walks the entries.
    QList<std::shared_ptr<KeyValueObject>> m_headers;
    // Headers not in the content, by month: made ahead for rows still hidden, or dropped since the
    // content was last replaced. A month that comes (a search widened) takes its header from here
    // instead of working out a new one then.
    QHash<qint64, std::shared_ptr<KeyValueObject>> m_spareHeaders;
};
