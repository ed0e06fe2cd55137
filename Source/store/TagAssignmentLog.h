// SPDX-License-Identifier: MIT
#pragma once

#include "store/TagAssignmentEntry.h"

#include <QList>

// An entry's tag assignments while it is edited (and the entry list's tag filter), in the order they
// were added. Pointers handed out stay valid until the log changes.
class TagAssignmentLog
{
public:
    void add(const TagAssignmentEntry &entry);
    // Removes the entry at index; later entries move up. An index outside the log changes nothing.
    void removeEntry(qint64 index);
    void removeAll();
    qint64 count() const;
    // The entry at index; null when the index is negative or not below count().
    TagAssignmentEntry *entry(qint64 index);
    const TagAssignmentEntry *entry(qint64 index) const;
    void markNewlyAssignedAsAlreadyAssigned();
    void removeUnassigned();
    // True when some entry is NewlyAssigned or Unassigned.
    bool hasChanges() const;
    // True when some entry is NewlyAssigned or AlreadyAssigned: some tag counts as assigned.
    bool hasAssignedTags() const;

    QList<TagAssignmentEntry>::const_iterator begin() const { return m_entries.cbegin(); }
    QList<TagAssignmentEntry>::const_iterator end() const { return m_entries.cend(); }

    bool operator==(const TagAssignmentLog &) const = default;

private:
    QList<TagAssignmentEntry> m_entries;
};
