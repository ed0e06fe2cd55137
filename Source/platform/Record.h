// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

// Base of every record class. A record is a plain value; the database remembers which stored row it
// came from (its row id, 0 until it is stored), which is how records without a primary key are
// updated and deleted.
class Record
{
public:
    qint64 rowId() const { return m_rowId; }
    bool isStored() const { return m_rowId > 0; }

private:
    // The row id is the database's to set: ObjectDatabase when it stores a record, Query when it reads
    // one. A record made or changed elsewhere keeps the row it came from.
    friend class ObjectDatabase;
    template<class T>
    friend class Query;

    qint64 m_rowId = 0;
};
