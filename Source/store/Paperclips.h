// SPDX-License-Identifier: MIT
#pragma once

#include "store/Paperclip.h"

#include <QList>

// An entry's attachments while it is edited, in the order they were added. Nothing added is checked:
// the same identifier may be held twice. Pointers handed out stay valid until the list changes.
class Paperclips
{
public:
    void add(const Paperclip &paperclip);
    // Removes every item with this identifier; the others keep their order.
    void removePaperclip(const QString &identifier);
    void removeAll();
    qint64 count() const;
    // The item at index; null when the index is negative or not below count().
    Paperclip *paperclip(qint64 index);
    const Paperclip *paperclip(qint64 index) const;
    void markNewAsExisting();
    void removeDeleted();
    // True when some item is New or Deleted.
    bool hasChanges() const;
    // The first item with this identifier, null when none.
    Paperclip *paperclipWithIdentifier(const QString &identifier);
    const Paperclip *paperclipWithIdentifier(const QString &identifier) const;

    QList<Paperclip>::const_iterator begin() const { return m_items.cbegin(); }
    QList<Paperclip>::const_iterator end() const { return m_items.cend(); }

    bool operator==(const Paperclips &) const = default;

private:
    QList<Paperclip> m_items;
};
