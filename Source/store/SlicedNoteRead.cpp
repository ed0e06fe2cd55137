// SPDX-License-Identifier: MIT
#include "store/SlicedNoteRead.h"

#include "platform/ObjectDatabase.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

SlicedNoteRead::SlicedNoteRead(DatabaseConfiguration configuration,
    std::optional<std::pair<qint64, qint64>> rowIds, QStringList properties)
    : m_configuration(std::move(configuration))
    , m_rowIds(rowIds)
    , m_properties(std::move(properties))
{
    m_configuration.readOnly = true;
}

bool SlicedNoteRead::operator()(int threads, const std::function<bool(int thread, const RealmNote &)> &visit) const
{
    if (!m_rowIds)
        return true; // no entries
    const auto [first, last] = *m_rowIds;
    const qint64 runs = (last - first) / RowsPerRun + 1;
    const int count = int(std::clamp<qint64>(std::min<qint64>(threads, runs), 1, 64));
    std::atomic<qint64> next { first };
    std::atomic<bool> stopped { false };
    std::atomic<bool> failed { false };
    const auto readRuns = [&](int thread) {
        const std::unique_ptr<ObjectDatabase> reader = ObjectDatabase::open(m_configuration);
        if (!reader) {
            failed = true;
            return;
        }
        Query<RealmNote> notes = reader->objects<RealmNote>();
        if (!m_properties.isEmpty())
            notes = notes.only(m_properties);
        while (!stopped.load(std::memory_order_relaxed) && !failed.load(std::memory_order_relaxed)) {
            const qint64 from = next.fetch_add(RowsPerRun, std::memory_order_relaxed);
            if (from > last)
                return;
            const bool read
                = notes.rowIdsBetween(from, std::min(last, from + RowsPerRun - 1)).forEach([&](const RealmNote &record) {
                      if (stopped.load(std::memory_order_relaxed) || !visit(thread, record)) {
                          stopped = true;
                          return false;
                      }
                      return true;
                  });
            if (!read)
                failed = true;
        }
    };
    std::vector<std::thread> workers;
    for (int thread = 1; thread < count; ++thread) {
        try {
            workers.emplace_back(readRuns, thread);
        } catch (const std::system_error &) {
            break; // the threads there are read the rest
        }
    }
    readRuns(0);
    for (std::thread &worker : workers)
        worker.join();
    return !stopped && !failed;
}
