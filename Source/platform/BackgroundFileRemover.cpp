// SPDX-License-Identifier: MIT
#include "platform/BackgroundFileRemover.h"

#include "platform/Parallel.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QSet>

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Removals a thread makes one after another.
constexpr qsizetype RunLength = 64;

// unlink(2) returns 0 only when it removed the entry, so a missing file or a denied removal
// answers false; the path is turned into bytes with QFile::encodeName.
bool removeFile(const QString &path)
{
    return ::unlink(QFile::encodeName(path).constData()) == 0;
}

void syncDirectory(const QString &path)
{
    // The directory is opened only to fsync it, which makes the unlinks inside it durable; a
    // directory that cannot be opened is skipped without a report.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

}

BackgroundFileRemover::BackgroundFileRemover()
    : m_remove(removeFile)
{
}

BackgroundFileRemover::~BackgroundFileRemover()
{
    // The worker captures this, so it has to be joined before the members it reads are destroyed.
    stop();
}

void BackgroundFileRemover::enqueue(const QList<Removal> &removals)
{
    if (removals.isEmpty())
        return;
    std::lock_guard lock(m_mutex);
    m_queue.insert(m_queue.end(), removals.begin(), removals.end());
    // The worker starts on the first enqueue, and again after stop(): a joined thread is no longer
    // joinable.
    if (!m_thread.joinable())
        m_thread = std::thread([this] { work(); });
    m_wake.notify_one();
}

void BackgroundFileRemover::enqueue(std::function<QList<Removal>()> make)
{
    std::lock_guard lock(m_mutex);
    m_makers.push_back(std::move(make));
    if (!m_thread.joinable())
        m_thread = std::thread([this] { work(); });
    m_wake.notify_one();
}

void BackgroundFileRemover::waitForIdle()
{
    {
        std::unique_lock lock(m_mutex);
        // m_busy covers the batch the worker has already taken out of m_queue, so empty queues
        // alone do not mean idle.
        m_idle.wait(lock, [this] { return m_queue.empty() && m_makers.empty() && !m_busy; });
    }
    // Reports at once on the calling thread instead of waiting for the queued deliver().
    deliver();
}

void BackgroundFileRemover::stop()
{
    {
        std::lock_guard lock(m_mutex);
        // Setting the flag under the lock wakes the worker's wait; the batch loop also checks it
        // before each removal and stops early.
        m_stopping = true;
        m_queue.clear();
        m_makers.clear();
        m_wake.notify_one();
    }
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_mutex);
    // Reset after the join so that a later enqueue starts a fresh worker, and results of the
    // dropped run are never reported.
    m_stopping = false;
    m_busy = false;
    m_done.clear();
    m_idle.notify_all();
}

bool BackgroundFileRemover::isIdle() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.empty() && m_makers.empty() && !m_busy;
}

void BackgroundFileRemover::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty() || !m_makers.empty(); });
        if (m_stopping)
            return;
        // Both queues are swapped out so enqueue can go on while the lock is released.
        std::deque<Removal> batch;
        batch.swap(m_queue);
        std::vector<std::function<QList<Removal>()>> makers;
        makers.swap(m_makers);
        // Set before unlocking so that isIdle() and waitForIdle() never see idle while a batch is
        // in flight.
        m_busy = true;
        lock.unlock();
        // Makers run without the lock; what they make joins the batch after the removals queued
        // directly.
        for (const std::function<QList<Removal>()> &make : makers) {
            const QList<Removal> made = make();
            batch.insert(batch.end(), made.begin(), made.end());
        }

        // Several runs of removals side by side: much of an unlink's time is spent waiting.
        const qsizetype runs = (qsizetype(batch.size()) + RunLength - 1) / RunLength;
        // One byte per removal, so each thread writes only its own entries. With 130 removals
        // there are 3 runs: 0 to 63, 64 to 127 and 128 to 129.
        std::vector<char> removed(batch.size(), 0);
        Parallel::forEachIndex(runs, [&](qsizetype run) {
            const qsizetype end = std::min(qsizetype(batch.size()), (run + 1) * RunLength);
            for (qsizetype i = run * RunLength; i < end && !m_stopping; ++i) {
                const Removal &removal = batch[size_t(i)];
                const QDir directory(removal.directoryPath);
                // The companion goes only when the remover answered true.
                if (m_remove(directory.filePath(removal.fileName)) && !removal.companionName.isEmpty())
                    m_remove(directory.filePath(removal.companionName));
                // Marked whatever the remover answered; only removals skipped because of stop()
                // stay unmarked.
                removed[size_t(i)] = 1;
            }
        });
        QStringList done;
        QSet<QString> directories;
        for (size_t i = 0; i < batch.size(); ++i) {
            if (!removed[i])
                continue;
            done << batch[i].identifier;
            directories.insert(batch[i].directoryPath);
        }
        // The removals reach the disk with their directories before they are reported.
        for (const QString &directory : std::as_const(directories))
            syncDirectory(directory);

        lock.lock();
        // Stopped during the run: the results are dropped, and stop() resets the state.
        if (m_stopping)
            return;
        m_done += done;
        // Stays busy when work arrived meanwhile, so waitForIdle() keeps waiting until the next
        // loop takes it.
        m_busy = !m_queue.empty() || !m_makers.empty();
        if (!m_busy)
            m_idle.notify_all();
        // Queued to this object's thread so removalsDone is emitted there; if waitForIdle()
        // delivered first, this call finds nothing and emits nothing.
        QMetaObject::invokeMethod(this, &BackgroundFileRemover::deliver, Qt::QueuedConnection);
    }
}

void BackgroundFileRemover::deliver()
{
    QStringList done;
    {
        std::lock_guard lock(m_mutex);
        // Swapped under the lock, emitted outside it, so a slot can call enqueue without
        // deadlocking.
        done.swap(m_done);
    }
    if (!done.isEmpty())
        Q_EMIT removalsDone(done);
}
