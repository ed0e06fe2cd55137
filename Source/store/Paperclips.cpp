// SPDX-License-Identifier: MIT
#include "store/Paperclips.h"

#include <algorithm>

void Paperclips::add(const Paperclip &paperclip)
{
    m_items.append(paperclip);
}

void Paperclips::removePaperclip(const QString &identifier)
{
    m_items.removeIf([&](const Paperclip &item) { return item.identifier == identifier; });
}

void Paperclips::removeAll()
{
    m_items.clear();
}

qint64 Paperclips::count() const
{
    return m_items.size();
}

Paperclip *Paperclips::paperclip(qint64 index)
{
    // Example: with three items, index 3 or -1 gives null and index 2 gives the last item.
    return index >= 0 && index < m_items.size() ? &m_items[index] : nullptr;
}

const Paperclip *Paperclips::paperclip(qint64 index) const
{
    // Reuses the non-const lookup; the cast only lets it be called, and the pointer goes back out
    // as const.
    return const_cast<Paperclips *>(this)->paperclip(index);
}

// Deleted items keep their status; removeDeleted drops them in a separate call.
void Paperclips::markNewAsExisting()
{
    for (Paperclip &item : m_items) {
        if (item.status == PaperclipStatus::New)
            item.status = PaperclipStatus::Existing;
    }
}

void Paperclips::removeDeleted()
{
    m_items.removeIf([](const Paperclip &item) { return item.status == PaperclipStatus::Deleted; });
}

bool Paperclips::hasChanges() const
{
    // Only Existing counts as unchanged, so an empty list has no changes.
    return std::any_of(m_items.cbegin(), m_items.cend(),
        [](const Paperclip &item) { return item.status != PaperclipStatus::Existing; });
}

Paperclip *Paperclips::paperclipWithIdentifier(const QString &identifier)
{
    // The first match wins; a later duplicate of the same identifier is never returned here.
    for (Paperclip &item : m_items) {
        if (item.identifier == identifier)
            return &item;
    }
    return nullptr;
}

const Paperclip *Paperclips::paperclipWithIdentifier(const QString &identifier) const
{
    return const_cast<Paperclips *>(this)->paperclipWithIdentifier(identifier);
}
