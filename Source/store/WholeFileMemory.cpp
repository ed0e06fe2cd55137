// SPDX-License-Identifier: MIT
#include "store/WholeFileMemory.h"

#include <QCache>
#include <QFile>
#include <QHash>

#include <condition_variable>
#include <mutex>
#include <vector>

#include <sys/stat.h>

// State of one check under way, held by the checking Check and by the checks map; its waiters are
// added by later Checks under the memory's mutex and taken by the checker's destructor.
struct WholeFileMemory::Check::UnderWay
{
    Identity identity;
    std::vector<std::function<void()>> waiters; // called once it is over
};

namespace {

// What a check of a file found, and of the file in which state.
struct Known
{
    WholeFileMemory::Identity identity;
    bool whole = false;
};

// Every field is read and written only with mutex held.
struct Memory
{
    std::mutex mutex;
    std::condition_variable waitingChanged;
    // The cost of each is one: the last ones used are kept.
    QCache<QString, Known> files { WholeFileMemory::rememberedLimit };
    // Path to the check now under way; a path is absent while no thread checks it.
    QHash<QString, std::shared_ptr<WholeFileMemory::Check::UnderWay>> checks;
    QHash<QString, int> waiting; // checks of each file waiting for another's end
};

Memory &memory()
{
    // A function-local static is built once, even when threads first ask at the same time, and is
    // shared by all of them.
    static Memory shared;
    return shared;
}

// What is known of the file in this state; the memory's mutex is held.
const Known *knownAs(Memory &shared, const QString &path, const WholeFileMemory::Identity &identity)
{
    // object() also marks the entry as the last one used, so it is kept longer; a record of the
    // path in another state counts as nothing known, so a rewritten file is read again.
    const Known *known = shared.files.object(path);
    return known && known->identity == identity ? known : nullptr;
}

}

std::optional<WholeFileMemory::Identity> WholeFileMemory::identityOf(const QFile &file)
{
    // handle() is negative for a file that is not open; only a regular file gets an identity, so
    // pipes and devices are never remembered.
    const int descriptor = file.handle();
    struct stat status
    {
    };
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return Identity { quint64(status.st_dev), quint64(status.st_ino), qint64(status.st_size),
        qint64(status.st_mtim.tv_sec), qint64(status.st_mtim.tv_nsec) };
}

bool WholeFileMemory::isKnownWhole(const QString &path, const Identity &identity)
{
    Memory &shared = memory();
    const std::lock_guard lock(shared.mutex);
    const Known *known = knownAs(shared, path, identity);
    // A file known damaged answers false, just as an unknown one does.
    return known && known->whole;
}

void WholeFileMemory::rememberWhole(const QString &path, const Identity &identity)
{
    Memory &shared = memory();
    const std::lock_guard lock(shared.mutex);
    // Replaces any record of the path; the cache owns the new Known and drops the least recently
    // used one beyond rememberedLimit.
    shared.files.insert(path, new Known { identity, true });
}

WholeFileMemory::Check::Check(const QString &path, const Identity &identity, std::function<void()> whenOver)
    : m_path(path)
{
    Memory &shared = memory();
    const std::lock_guard lock(shared.mutex);
    // A finding for this very state ends it at once: whenOver is dropped, never called.
    if (const Known *known = knownAs(shared, path, identity)) {
        m_finding = known->whole ? Finding::Whole : Finding::Damaged;
        return;
    }
    // The check under way is waited for even when it reads the file in another state; the later
    // Check then finds no record of its own state and checks it itself.
    const std::shared_ptr<UnderWay> other = shared.checks.value(path);
    if (!other) {
        m_underWay = std::make_shared<UnderWay>(UnderWay { identity, {} });
        shared.checks.insert(path, m_underWay);
        m_finding = Finding::ToCheck;
        return;
    }
    // Run by the other check's destructor on that thread, once the check ends or is given up.
    other->waiters.push_back(std::move(whenOver));
    ++shared.waiting[path];
    // Wakes awaitWaiting so that it compares its count again.
    shared.waitingChanged.notify_all();
    m_finding = Finding::Later;
}

bool WholeFileMemory::Check::awaitWaiting(const QString &path, int count, std::chrono::milliseconds patience)
{
    Memory &shared = memory();
    std::unique_lock lock(shared.mutex);
    // value() is 0 for a path nobody waits on; wait_for gives the predicate's last answer, so
    // false only if the count never got there.
    return shared.waitingChanged.wait_for(lock, patience, [&] { return shared.waiting.value(path) >= count; });
}

void WholeFileMemory::Check::found(bool whole)
{
    // Only a Check that got ToCheck has m_underWay; found() on any other does nothing.
    if (!m_underWay)
        return;
    Memory &shared = memory();
    const std::lock_guard lock(shared.mutex);
    // Recorded under the identity given when the check began, not the file's state now.
    shared.files.insert(m_path, new Known { m_underWay->identity, whole });
}

WholeFileMemory::Check::~Check()
{
    // Whole, Damaged and Later Checks took nothing to release.
    if (!m_underWay)
        return;
    Memory &shared = memory();
    std::vector<std::function<void()>> waiters;
    {
        const std::lock_guard lock(shared.mutex);
        // Removed only while the map still points to this check, so no other thread's entry is
        // dropped.
        if (shared.checks.value(m_path) == m_underWay)
            shared.checks.remove(m_path);
        // Taken under the lock that guards their adding, so no waiter added before the entry went
        // is lost.
        waiters.swap(m_underWay->waiters);
        // With 3 waiters and a count of 3 the count reaches 0 and the entry goes.
        if (!waiters.empty() && (shared.waiting[m_path] -= int(waiters.size())) <= 0)
            shared.waiting.remove(m_path);
    }
    // Outside the lock: a waiter may make its Check at once.
    for (const std::function<void()> &waiter : waiters) {
        // whenOver may be an empty function.
        if (waiter)
            waiter();
    }
}
