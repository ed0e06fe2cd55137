// SPDX-License-Identifier: MIT
#include "store/WholeFileMemory.h"

#include <QFile>
#include <QHash>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <sys/stat.h>

struct WholeFileMemory::Check::UnderWay
{
    Identity identity;
    bool over = false;
    std::optional<bool> whole; // none: given up
};

namespace {

struct Memory
{
    std::mutex mutex;
    std::condition_variable checkOver;
    std::condition_variable waitingChanged;
    QHash<QString, WholeFileMemory::Identity> files;
    QHash<QString, std::shared_ptr<WholeFileMemory::Check::UnderWay>> checks;
    QHash<QString, int> waiting; // checks of each file waiting for another's finding
};

Memory &memory()
{
    static Memory shared;
    return shared;
}

// A waiting check looks at its cancel flag this often: the flag is set without a word to anyone.
constexpr std::chrono::milliseconds CancelPoll(20);
}

std::optional<WholeFileMemory::Identity> WholeFileMemory::identityOf(const QFile &file)
{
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
    const auto known = shared.files.constFind(path);
    return known != shared.files.constEnd() && *known == identity;
}

void WholeFileMemory::rememberWhole(const QString &path, const Identity &identity)
{
    Memory &shared = memory();
    const std::lock_guard lock(shared.mutex);
    shared.files.insert(path, identity);
}

WholeFileMemory::Check::Check(const QString &path, const Identity &identity, const std::atomic_bool &cancelled)
    : m_path(path)
{
    Memory &shared = memory();
    std::unique_lock lock(shared.mutex);
    for (;;) {
        if (const auto known = shared.files.constFind(path); known != shared.files.constEnd() && *known == identity) {
            m_finding = Finding::Whole;
            return;
        }
        const std::shared_ptr<UnderWay> other = shared.checks.value(path);
        if (!other) {
            m_underWay = std::make_shared<UnderWay>(UnderWay { identity, false, std::nullopt });
            shared.checks.insert(path, m_underWay);
            m_finding = Finding::ToCheck;
            return;
        }
        ++shared.waiting[path];
        shared.waitingChanged.notify_all();
        while (!other->over && !cancelled)
            shared.checkOver.wait_for(lock, CancelPoll);
        if (--shared.waiting[path] == 0)
            shared.waiting.remove(path);
        if (!other->over) {
            m_finding = Finding::Cancelled;
            return;
        }
        if (other->whole && other->identity == identity) {
            m_finding = *other->whole ? Finding::Whole : Finding::Damaged;
            return;
        }
        // Given up, or a check of the file before it changed: this thread may take it now.
    }
}

bool WholeFileMemory::Check::awaitWaiting(const QString &path, int count, std::chrono::milliseconds patience)
{
    Memory &shared = memory();
    std::unique_lock lock(shared.mutex);
    return shared.waitingChanged.wait_for(lock, patience, [&] { return shared.waiting.value(path) >= count; });
}

void WholeFileMemory::Check::found(bool whole)
{
    if (!m_underWay)
        return;
    Memory &shared = memory();
    const std::lock_guard lock(shared.mutex);
    m_underWay->whole = whole;
    if (whole)
        shared.files.insert(m_path, m_underWay->identity);
}

WholeFileMemory::Check::~Check()
{
    if (!m_underWay)
        return;
    Memory &shared = memory();
    {
        const std::lock_guard lock(shared.mutex);
        m_underWay->over = true;
        if (shared.checks.value(m_path) == m_underWay)
            shared.checks.remove(m_path);
    }
    shared.checkOver.notify_all();
}
