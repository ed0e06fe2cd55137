// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

class QFile;

// The sealed side files found whole (their check read to the end and passed) in this run, each with
// what identified its file then: device, inode, size and modification time. A check need not read
// again a file whose identity is the same: a file rewritten, replaced or cut has another. Shared by
// every thread of the process, which check a file one at a time (Check).
class WholeFileMemory
{
public:
    struct Identity
    {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedSeconds = 0;
        qint64 modifiedNanoseconds = 0;

        bool operator==(const Identity &) const = default;
    };

    // The identity of the open file; none when it cannot be asked.
    static std::optional<Identity> identityOf(const QFile &file);
    static bool isKnownWhole(const QString &path, const Identity &identity);
    static void rememberWhole(const QString &path, const Identity &identity);

    // A thread's turn to check a file: two editors showing one entry read its large pictures once.
    // Made while another thread checks the file, it waits for that check and takes its finding; a
    // check given up (or one of the file in another state) leaves the file to the next waiter.
    class Check
    {
    public:
        enum class Finding
        {
            ToCheck, // this thread checks the file and tells found()
            Whole,
            Damaged,
            Cancelled, // cancelled turned true while waiting: nothing was found
        };
        Check(const QString &path, const Identity &identity, const std::atomic_bool &cancelled);
        // Without found(), the check was given up.
        ~Check();
        Check(const Check &) = delete;
        Check &operator=(const Check &) = delete;

        Finding finding() const { return m_finding; }
        void found(bool whole);

        // What a check under way shares with the threads that wait for it.
        struct UnderWay;

        // Blocks until at least count checks of the file wait for another one's finding; false when
        // patience ran out first. For tests, which act once a check is known to wait.
        static bool awaitWaiting(const QString &path, int count, std::chrono::milliseconds patience);

    private:
        QString m_path;
        Finding m_finding = Finding::ToCheck;
        std::shared_ptr<UnderWay> m_underWay; // when this thread checks the file
    };
};
