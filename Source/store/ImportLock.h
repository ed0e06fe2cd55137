// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

// The lock that lets one quick-entry import pass at a time run per library, across processes: an
// exclusive advisory lock on "Import.lock" in the library bundle, held while the object lives. The
// system drops it when the process ends, however it ends.
class ImportLock
{
public:
    enum class Wait
    {
        No,
        Yes
    };
    // The lock, or none when there is no bundle or (without waiting) another process holds it.
    static std::unique_ptr<ImportLock> acquire(Wait wait);
    ~ImportLock();
    ImportLock(const ImportLock &) = delete;
    ImportLock &operator=(const ImportLock &) = delete;

private:
    explicit ImportLock(int descriptor)
        : m_descriptor(descriptor)
    { }
    int m_descriptor;
};
