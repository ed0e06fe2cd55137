// SPDX-License-Identifier: MIT
#include "list/ListGroupRows.h"

#include "list/ListViewController.h"
#include "platform/ArrayController.h"

#include <QLocale>
#include <QSet>

#include <algorithm>

// Keeps only a reference to the list controller, so the controller must outlive this object; every
// other method reads the sort field, direction and content through it.
ListGroupRows::ListGroupRows(const ListViewController &list)
    : m_list(list)
{
}

ListGroupRows::GroupRowTuple ListGroupRows::groupRowTupleForDate(const QDateTime &date)
{
    // The tuple keeps the given date unchanged; callers that build a header overwrite it with
    // endOfMonthForDate.
    GroupRowTuple tuple;
    tuple.date = date;
    const QDate day = date.toLocalTime().date();
    // A null or invalid date leaves month and year at 0; headerTextForGroupRow then shows no month
    // name for it.
    if (day.isValid()) {
        tuple.month = day.month();
        tuple.year = day.year();
    }
    return tuple;
}

QDateTime ListGroupRows::endOfMonthForDate(const QDateTime &date)
{
    const QDate day = date.toLocalTime().date();
    if (!day.isValid())
        return date;
    // Midnight on the first of the local month, one month on, less one second. For 15 March this
    // gives 1 March 00:00, then 1 April 00:00, then 31 March 23:59:59 local, returned in UTC.
    const QDateTime first(QDate(day.year(), day.month(), 1), QTime(0, 0), Qt::LocalTime);
    const QDateTime last = first.addMonths(1).addSecs(-1);
    return last.isValid() ? last.toUTC() : date;
}

QString ListGroupRows::headerTextForGroupRow(const InterfaceNote &row)
{
    const QLocale locale;
    // Months outside 1..12, such as the 0 of an undated header, give an empty name, so the text is
    // just a space and the year.
    const QString month = row.groupRowMonth() >= 1 && row.groupRowMonth() <= 12
        ? locale.monthName(int(row.groupRowMonth()), QLocale::LongFormat)
        : QString();
    return locale.toUpper(month + QLatin1Char(' ') + QString::number(row.groupRowYear()));
}

InterfaceNotePointer ListGroupRows::makeGroupRow(const GroupRowTuple &tuple)
{
    auto row = std::make_shared<InterfaceNote>();
    // Every header shares the same group-row identifier, so headers are told apart by month, never
    // by identifier.
    row->setIdentifier(InterfaceNote::groupRowIdentifier);
    row->setDateAssigned(tuple.date);
    row->setGroupRowMonth(tuple.month);
    row->setGroupRowYear(tuple.year);
    return row;
}

QList<ListGroupRows::GroupRowTuple> ListGroupRows::groupRowTuplesForRows(
    const QList<InterfaceNotePointer> &rows) const
{
    QList<GroupRowTuple> tuples;
    // Headers exist only under the assigned-date sort; any other sort gets an empty list.
    if (m_list.selectedSortField() != SortField::DateAssigned)
        return tuples;
    QSet<qint64> seen;
    for (const InterfaceNotePointer &row : rows) {
        if (row->isGroupRow())
            continue;
        // Only the first row seen of each month makes a tuple. Its month and year come from that
        // row's date, while its date becomes the month's last second.
        if (seen.contains(row->monthIndex()))
            continue;
        seen.insert(row->monthIndex());
        GroupRowTuple tuple = groupRowTupleForDate(row->dateAssigned());
        tuple.date = endOfMonthForDate(row->dateAssigned());
        tuples.append(tuple);
    }
    return tuples;
}

void ListGroupRows::findHeaders()
{
    // The content was replaced, so spare headers made for the old content are dropped as well. The
    // whole content is walked once here, which updateGroupRows and groupRowPositions then avoid.
    m_headers.clear();
    m_spareHeaders.clear();
    const QList<ArrayController::Object> &content = m_list.arrayController().content();
    for (const ArrayController::Object &object : content) {
        if (InterfaceNote::of(object)->isGroupRow())
            m_headers.append(object);
    }
}

void ListGroupRows::prepareHeadersForRows(const QList<InterfaceNotePointer> &rows)
{
    // Under another sort no header would be shown, so none is made ahead.
    if (m_list.selectedSortField() != SortField::DateAssigned)
        return;
    QSet<qint64> present;
    for (const ArrayController::Object &header : std::as_const(m_headers))
        present.insert(InterfaceNote::of(header)->monthIndex());
    for (const InterfaceNotePointer &row : rows) {
        const qint64 month = row->monthIndex();
        // A month is skipped when it already has a header in the content or in the spares, so
        // repeated calls for the same rows make nothing new.
        if (row->isGroupRow() || present.contains(month) || m_spareHeaders.contains(month))
            continue;
        GroupRowTuple tuple = groupRowTupleForDate(row->dateAssigned());
        tuple.date = endOfMonthForDate(row->dateAssigned());
        m_spareHeaders.insert(month, makeGroupRow(tuple));
    }
}

void ListGroupRows::followTimeZone()
{
    const auto endOfItsMonth = [](const InterfaceNote &header) {
        const QDate first(int(header.groupRowYear()), int(header.groupRowMonth()), 1);
        // A header's own month and year are placed in the current zone. The time of noon is a
        // point inside that first day. An invalid date, such as one built from month 0, keeps the
        // header's present date.
        return first.isValid() ? endOfMonthForDate(QDateTime(first, QTime(12, 0), Qt::LocalTime))
                               : header.dateAssigned();
    };
    InterfaceNote::MonthBoundaries months;
    QList<ArrayController::Object> changed;
    for (const ArrayController::Object &object : m_list.arrayController().content()) {
        InterfaceNote *row = InterfaceNote::of(object);
        // Entries recompute their month index against one shared boundaries cache, and headers
        // take their new date. Only rows that report a change are gathered, so the controller
        // hears of them in one call.
        if (row->isGroupRow() ? row->takeGroupRowDate(endOfItsMonth(*row)) : row->updateMonthIndex(months))
            changed.append(object);
    }
    // Spare headers are not in the content, so they are updated without any change notice.
    for (const std::shared_ptr<KeyValueObject> &header : std::as_const(m_spareHeaders))
        InterfaceNote::of(header)->takeGroupRowDate(endOfItsMonth(*InterfaceNote::of(header)));
    if (!changed.isEmpty())
        m_list.arrayController().objectsDidChange(changed);
}

ListGroupRows::RowKeys ListGroupRows::rowKeys() const
{
    RowKeys keys;
    keys.arranged = &m_list.arrayController().arrangedObjects();
    // The sort descriptors of a list sorted by date: the month in the list's direction, then
    // "isGroupRow" descending (see ListViewController::setSortFieldDirection).
    if (m_list.selectedSortField() == SortField::DateAssigned) {
        // Sort number 0 is the month key and 1 the header key. Both stay null under other sorts,
        // and the accessors then read each row instead.
        keys.monthKeys = m_list.arrayController().arrangedSortNumbers(0);
        keys.headerKeys = m_list.arrayController().arrangedSortNumbers(1);
        keys.descending = m_list.selectedSortDirection() == SortDirection::Descending;
    }
    return keys;
}

qint64 ListGroupRows::RowKeys::monthKeyAt(qsizetype row) const
{
    return monthKeys ? monthKeys[row] : InterfaceNote::of((*arranged)[row])->monthIndex();
}

qint64 ListGroupRows::RowKeys::monthAt(qsizetype row) const
{
    if (!monthKeys)
        return InterfaceNote::of((*arranged)[row])->monthIndex();
    // Descending keys are stored complemented. For month index 5, ~5 = −6 is stored, and ~(−6)
    // gives 5 back.
    return descending ? ~monthKeys[row] : monthKeys[row];
}

bool ListGroupRows::RowKeys::isHeaderAt(qsizetype row) const
{
    // ~1 (−2) marks a header and ~0 (−1) an entry, so a header sorts ahead of its month's entries.
    return headerKeys ? headerKeys[row] == ~qint64(1) : InterfaceNote::of((*arranged)[row])->isGroupRow();
}

void ListGroupRows::updateGroupRows()
{
    // The headers there are, by month.
    QSet<qint64> present;
    for (const ArrayController::Object &header : std::as_const(m_headers))
        present.insert(InterfaceNote::of(header)->monthIndex());
    // The months of the arranged entries, and a header for each that has none, in the order the
    // months first appear (as groupRowTuplesForRows gives them). Sorted by date, the rows come month
    // by month: each month's last row is found by doubling steps and halving, not row by row.
    QSet<qint64> neededMonths;
    QList<ArrayController::Object> missing;
    if (m_list.selectedSortField() == SortField::DateAssigned) {
        const QList<ArrayController::Object> &arranged = m_list.arrayController().arrangedObjects();
        const qsizetype count = arranged.size();
        const RowKeys order = rowKeys();
        // Rows whose order waits to be made again are taken one by one.
        const bool inOrder = !m_list.arrayController().arrangementIsStale();
        for (qsizetype i = 0; i < count; ++i) {
            const qint64 key = order.monthKeyAt(i);
            const qint64 month = order.monthAt(i);
            // Past the last row of this month (a header of the month is one of its rows).
            qsizetype same = i;
            qsizetype step = 1;
            // For rows 0–6 of one month out of 10, the doubling reaches 1 and then 3 and stops at
            // 7. The halving then tries 3+2=5 and 5+1=6, so same ends at 6.
            while (inOrder && same + step < count && order.monthKeyAt(same + step) == key) {
                same += step;
                step *= 2;
            }
            for (step /= 2; step > 0; step /= 2) {
                if (same + step < count && order.monthKeyAt(same + step) == key)
                    same += step;
            }
            // The month's first entry, if it has one.
            qsizetype entry = i;
            while (entry <= same && order.isHeaderAt(entry))
                ++entry;
            i = same;
            // A month whose rows are all headers needs none, and its header turns stale below. In
            // a stale arrangement a month recurs, and only its first occurrence counts.
            if (entry > same || neededMonths.contains(month))
                continue;
            neededMonths.insert(month);
            if (present.contains(month))
                continue;
            // A spare header of the month is put back rather than a new one made.
            if (const auto dropped = m_spareHeaders.constFind(month); dropped != m_spareHeaders.cend()) {
                missing.append(*dropped);
                continue;
            }
            const InterfaceNote *row = InterfaceNote::of(arranged[entry]);
            GroupRowTuple tuple = groupRowTupleForDate(row->dateAssigned());
            tuple.date = endOfMonthForDate(row->dateAssigned());
            missing.append(makeGroupRow(tuple));
        }
    }

    QList<ArrayController::Object> stale;
    // Headers of months no longer needed leave the list of headers and are kept as spares. A month
    // cannot be both stale and missing, so the two hash updates never clash.
    m_headers.removeIf([&](const ArrayController::Object &header) {
        if (neededMonths.contains(InterfaceNote::of(header)->monthIndex()))
            return false;
        stale.append(header);
        return true;
    });
    for (const ArrayController::Object &header : std::as_const(stale))
        m_spareHeaders.insert(InterfaceNote::of(header)->monthIndex(), header);
    for (const ArrayController::Object &header : std::as_const(missing))
        m_spareHeaders.remove(InterfaceNote::of(header)->monthIndex());
    // Removals go to the controller before additions.
    if (!stale.isEmpty())
        m_list.arrayController().removeObjects(stale);
    if (!missing.isEmpty()) {
        m_headers += missing;
        m_list.arrayController().addObjects(missing);
    }
}

std::vector<int> ListGroupRows::groupRowPositions() const
{
    std::vector<int> rows;
    rows.reserve(size_t(m_headers.size()));
    // While the order awaits rebuilding, neither the sort numbers nor the row lookups can be
    // relied on, so every arranged row is checked.
    if (m_list.arrayController().arrangementIsStale()) {
        const QList<ArrayController::Object> &arranged = m_list.arrayController().arrangedObjects();
        for (qsizetype row = 0; row < arranged.size(); ++row) {
            if (InterfaceNote::of(arranged[row])->isGroupRow())
                rows.push_back(int(row));
        }
        return rows;
    }
    // The rows' sort numbers say which are headers, without a visit to each header.
    if (m_list.selectedSortField() == SortField::DateAssigned && m_list.arrayController().arrangedSortNumbers(1)) {
        const RowKeys order = rowKeys();
        const qsizetype count = m_list.arrayController().arrangedObjects().size();
        for (qsizetype row = 0; row < count; ++row) {
            if (order.isHeaderAt(row))
                rows.push_back(int(row));
        }
        return rows;
    }
    // The headers are few: each finds its row while the order is current.
    for (const ArrayController::Object &header : m_headers) {
        // A negative row means the header is not arranged, for example because it is filtered out,
        // and it is skipped. The rows are then sorted, since m_headers is in no particular row
        // order.
        if (const qsizetype row = m_list.arrayController().rowOfObject(header.get()); row >= 0)
            rows.push_back(int(row));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}
