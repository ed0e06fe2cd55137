// SPDX-License-Identifier: MIT
#include "store/SlicedNoteRead.h"

#include "platform/ObjectDatabase.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

SlicedNoteRead::SlicedNoteRead(DatabaseConfiguration configuration,
    std::optional<std::pair<qint64, qint64>> rowIds, QStringList properties)
    : m_configuration(std::move(configuration))
    , m_rowIds(rowIds)
    , m_properties(std::move(properties))
{
    // Forced whatever the caller passed, so every worker connection opened from this configuration
    // is read-only and uses the small per-reader page cache.
    m_configuration.readOnly = true;
    m_configuration.pageCacheKib = ReaderPageCacheKib;
}

bool SlicedNoteRead::operator()(
    int threads, const std::function<bool(int thread, const RealmNote &)> &visit, DatabaseError *failure) const
{
    // Runs of RowsPerRun row ids; the run number is dropped, so visit only learns which thread
    // read the record.
    return readRuns(threads, RowsPerRun,
        [&visit](int thread, qint64, const RealmNote &record) { return visit(thread, record); }, failure);
}

bool SlicedNoteRead::inParts(
    int parts, const std::function<bool(int part, const RealmNote &)> &visit, DatabaseError *failure) const
{
    if (!m_rowIds)
        return true; // no entries
    // Both row ids are inclusive, so ids 1 to 10 give 10 rows.
    const qint64 rows = m_rowIds->second - m_rowIds->first + 1;
    // Fewer than one part becomes one, and no part is asked for beyond one row each.
    const qint64 count = std::clamp<qint64>(parts, 1, rows);
    // One run a part, each read whole by one thread.
    return readRuns(int(count), (rows + count - 1) / count,
        [&visit](int, qint64 run, const RealmNote &record) { return visit(int(run), record); }, failure);
}

bool SlicedNoteRead::readRuns(int threads, qint64 runRows,
    const std::function<bool(int thread, qint64 run, const RealmNote &)> &visit, DatabaseError *failure) const
{
    if (!m_rowIds)
        return true; // no entries
    // Plain names: the lambdas below capture them.
    const qint64 first = m_rowIds->first;
    const qint64 last = m_rowIds->second;
    // Inclusive span split into runs of runRows: ids 1 to 2500 with runs of 1000 give 3 runs,
    // 1-1000, 1001-2000 and 2001-2500.
    const qint64 runs = (last - first) / runRows + 1;
    // No more threads than runs, at least one even for zero or negative threads, and at most 64.
    const int count = int(std::clamp<qint64>(std::min<qint64>(threads, runs), 1, 64));
    // Thread n reads run n first, then whichever run is next.
    std::atomic<qint64> nextRun { count };
    std::atomic<bool> stopped { false };
    std::atomic<bool> failed { false };
    std::mutex failureMutex;
    // Only the first error is copied out, under the mutex so two failing threads do not write
    // *failure at once; failed is set even when failure is null.
    const auto fail = [&](const DatabaseError &error) {
        const std::lock_guard lock(failureMutex);
        if (!failed.exchange(true) && failure)
            *failure = error;
    };
    // orphans: the first run of the first thread that did not start; thread 0 reads those runs.
    const auto work = [&](int thread, qint64 orphans) {
        // Each thread opens its own connection; one that cannot open marks the read failed, and
        // the other threads stop at their next run.
        DatabaseError openFailure;
        const std::unique_ptr<ObjectDatabase> reader = ObjectDatabase::open(m_configuration, &openFailure);
        if (!reader) {
            fail(openFailure);
            return;
        }
        Query<RealmNote> notes = reader->objects<RealmNote>();
        if (!m_properties.isEmpty())
            notes = notes.only(m_properties);
        qint64 run = thread;
        // The flags only ask for a stop and are checked between runs, so a failure elsewhere lets
        // the current run finish.
        while (!stopped.load(std::memory_order_relaxed) && !failed.load(std::memory_order_relaxed) && run < runs) {
            const qint64 from = first + run * runRows;
            const bool read
                = notes.rowIdsBetween(from, std::min(last, from + runRows - 1)).forEach([&](const RealmNote &record) {
                      // Checked for each record, so a false from visit on any thread ends the
                      // other threads' runs at their next record.
                      if (stopped.load(std::memory_order_relaxed) || !visit(thread, run, record)) {
                          stopped = true;
                          return false;
                      }
                      return true;
                  });
            if (!read)
                fail(reader->lastError());
            // Only thread 0 is given orphans below count: with count 4 and only thread 1 started,
            // thread 0 reads run 0, then runs 2 and 3, then takes from nextRun.
            run = orphans < count ? orphans++ : nextRun.fetch_add(1, std::memory_order_relaxed);
        }
    };
    std::vector<std::thread> workers;
    int started = 1;
    for (; started < count; ++started) {
        try {
            workers.emplace_back(work, started, qint64(count));
        } catch (const std::system_error &) {
            break;
        }
    }
    // The calling thread works as thread 0 after the others have started, and takes over every run
    // from started up.
    work(0, started);
    // The workers use this frame's atomics, mutex and visit by reference, so all must be joined
    // before returning.
    for (std::thread &worker : workers)
        worker.join();
    return !stopped && !failed;
}
