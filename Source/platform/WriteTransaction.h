// SPDX-License-Identifier: MIT
#pragma once

class ObjectDatabase;

// A write transaction for the length of a scope: begun on construction, rolled back on destruction
// unless commit() was called and succeeded.
class WriteTransaction
{
public:
    explicit WriteTransaction(ObjectDatabase &database);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction &) = delete;
    WriteTransaction &operator=(const WriteTransaction &) = delete;

    // False when the transaction could not begin (the database stayed busy).
    bool isActive() const { return m_active; }
    bool commit();

private:
    ObjectDatabase &m_database;
    bool m_active;
};
