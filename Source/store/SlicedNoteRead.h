// SPDX-License-Identifier: MIT
#pragma once

#include "platform/DatabaseConfiguration.h"
#include "platform/DatabaseError.h"
#include "store/RealmNote.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

// A read of every entry, whole or only some of its properties, on other threads while the store goes
// on being used. Each thread reads on a read-only connection of its own and takes the next run of
// row ids whenever it is done with one, so the threads share the work however fast each of them
// gets on, and no statement holds the file long enough to keep a writer waiting.
class SlicedNoteRead
{
public:
    // rowIds: the lowest and highest row id of the entries, none when there are none. properties:
    // what each record is read with besides its row id; every property when empty.
    SlicedNoteRead(DatabaseConfiguration configuration, std::optional<std::pair<qint64, qint64>> rowIds,
        QStringList properties = {});

    // Reads on up to `threads` threads, the calling thread one of them: visit(thread, record) runs on
    // all of them at once, for the records of one thread one after another, in no set order. Stops
    // when visit answers false (false then); false when a read failed, with the first failure in
    // *failure.
    bool operator()(int threads, const std::function<bool(int thread, const RealmNote &)> &visit,
        DatabaseError *failure = nullptr) const;

    // The same with the rows cut into at most `parts` runs of about the same length, numbered in
    // row order, part n read on thread n (part 0 on the calling thread): visit(part, record) runs for
    // the records of one part one after another in row order, for different parts at once.
    bool inParts(int parts, const std::function<bool(int part, const RealmNote &)> &visit,
        DatabaseError *failure = nullptr) const;

    // Row ids a thread takes at a time.
    static constexpr qint64 RowsPerRun = 1000;
    // The page cache of each reading connection: a read of every entry meets each page once.
    static constexpr int ReaderPageCacheKib = 256;

private:
    // Runs of runRows row ids, run n starting at the lowest row id plus n * runRows.
    bool readRuns(int threads, qint64 runRows,
        const std::function<bool(int thread, qint64 run, const RealmNote &)> &visit, DatabaseError *failure) const;

    DatabaseConfiguration m_configuration;
    std::optional<std::pair<qint64, qint64>> m_rowIds;
    QStringList m_properties;
};
