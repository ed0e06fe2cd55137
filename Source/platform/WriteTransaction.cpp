// SPDX-License-Identifier: MIT
#include "platform/WriteTransaction.h"

#include "platform/ObjectDatabase.h"

WriteTransaction::WriteTransaction(ObjectDatabase &database)
    : m_database(database)
    , m_active(database.beginWrite())
{
}

WriteTransaction::~WriteTransaction()
{
    if (m_active)
        m_database.cancelWrite();
}

bool WriteTransaction::commit()
{
    if (!m_active)
        return false;
    // Cleared first so the destructor never cancels after a commit, even a failed one, and a
    // second commit() returns false.
    m_active = false;
    return m_database.commitWrite();
}
