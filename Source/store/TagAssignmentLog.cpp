// SPDX-License-Identifier: MIT
#include "store/TagAssignmentLog.h"

#include <algorithm>

void TagAssignmentLog::add(const TagAssignmentEntry &entry)
{
    // Appended as given, with no check for an entry of the same tag or identifier, so duplicates
    // are kept.
    m_entries.append(entry);
}

void TagAssignmentLog::removeEntry(qint64 index)
{
    if (index >= 0 && index < m_entries.size())
        m_entries.removeAt(index);
}

void TagAssignmentLog::removeAll()
{
    m_entries.clear();
}

qint64 TagAssignmentLog::count() const
{
    return m_entries.size();
}

TagAssignmentEntry *TagAssignmentLog::entry(qint64 index)
{
    return index >= 0 && index < m_entries.size() ? &m_entries[index] : nullptr;
}

const TagAssignmentEntry *TagAssignmentLog::entry(qint64 index) const
{
    // Reuses the non-const lookup and hands the pointer back as const, so both overloads check
    // bounds alike.
    return const_cast<TagAssignmentLog *>(this)->entry(index);
}

void TagAssignmentLog::markNewlyAssignedAsAlreadyAssigned()
{
    for (TagAssignmentEntry &item : m_entries) {
        // Unassigned entries are left as they are, so removeUnassigned has to run as well for the
        // log to match what is stored.
        if (item.status == TagAssignmentStatus::NewlyAssigned)
            item.status = TagAssignmentStatus::AlreadyAssigned;
    }
}

void TagAssignmentLog::removeUnassigned()
{
    // The other entries keep their order.
    m_entries.removeIf([](const TagAssignmentEntry &item) { return item.status == TagAssignmentStatus::Unassigned; });
}

bool TagAssignmentLog::hasChanges() const
{
    // False for an empty log, and for one where every entry is already stored.
    return std::any_of(m_entries.cbegin(), m_entries.cend(),
        [](const TagAssignmentEntry &item) { return item.status != TagAssignmentStatus::AlreadyAssigned; });
}

bool TagAssignmentLog::hasAssignedTags() const
{
    // False for an empty log, and for one where every entry has been taken off.
    return std::any_of(m_entries.cbegin(), m_entries.cend(),
        [](const TagAssignmentEntry &item) { return item.status != TagAssignmentStatus::Unassigned; });
}
