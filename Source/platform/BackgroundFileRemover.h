// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Removes files on a worker thread, so that a job that deletes thousands of files does not hold the
// window for unlink(2); a large batch is removed by several threads side by side. Each removal names a file and a companion that goes only when the file went
// (a failed removal, a missing file included, keeps the companion). The worker syncs each directory
// it touched once per run of work, and only then reports the removals as done, back on the thread
// that made this object. Reports never arrive after stop() or destruction.
class BackgroundFileRemover : public QObject
{
    Q_OBJECT
public:
    // The paths are joined on the worker: a job that hands over tens of thousands of removals
    // pays only for the hand-over.
    struct Removal
    {
        QString identifier; // handed back when the removal is done
        QString directoryPath;
        QString fileName;
        QString companionName; // in the same directory; may be empty
    };
    // Removes one file; true when it is gone now because of this call.
    using Remover = std::function<bool(const QString &path)>;

    BackgroundFileRemover();
    // Stops the worker: removals not yet made stay undone.
    ~BackgroundFileRemover() override;

    // Tests and benchmarks inject slow or failing removals; set before the first enqueue. It may be
    // called from several threads at once.
    void setRemover(Remover remover) { m_remove = std::move(remover); }

    void enqueue(const QList<Removal> &removals);
    // The removals that make() answers, made on the worker: the caller pays only for handing it over.
    void enqueue(std::function<QList<Removal>()> make);
    // Blocks until every enqueued removal is done, then reports them before it returns.
    void waitForIdle();
    // Lets the removal under way finish and drops the rest; reports nothing more. Enqueue starts
    // the worker again.
    void stop();
    bool isIdle() const;

Q_SIGNALS:
    // The identifiers of removals carried out (the file removed or not there to remove), directories synced.
    void removalsDone(const QStringList &identifiers);

private:
    void work();
    void deliver();

    Remover m_remove;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Removal> m_queue;
    std::vector<std::function<QList<Removal>()>> m_makers;
    QStringList m_done;
    bool m_busy = false;
    std::atomic<bool> m_stopping = false;
    std::thread m_thread;
};
