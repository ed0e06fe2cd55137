// SPDX-License-Identifier: MIT
#include "support/MemoryKeychain.h"

std::optional<QString> MemoryKeychain::read(const QString &generic)
{
    if (refuseReads || !items.contains(generic))
        return std::nullopt;
    return items.value(generic).password;
}

// Counts every call, refused ones too. An existing generic attribute is never overwritten: add
// fails instead.
bool MemoryKeychain::add(const QString &label, const QString &generic, const QString &password)
{
    ++addCalls;
    if (refuseWrites || items.contains(generic))
        return false;
    items.insert(generic, { label, password });
    return true;
}

// Changes only an existing item whose label is the same; any other label, or a refusal, returns
// false and leaves the password as it was, though the call is still counted.
bool MemoryKeychain::update(const QString &label, const QString &generic, const QString &password)
{
    ++updateCalls;
    auto it = items.find(generic);
    if (refuseWrites || it == items.end() || it->label != label)
        return false;
    it->password = password;
    return true;
}
