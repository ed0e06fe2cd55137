// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QFile;

// The sealed side files found whole or damaged (their check read to the end) in this run, each with
// what identified its file then: device, inode, size and modification time. A check need not read
// again a file whose identity is the same: a file rewritten, replaced or cut has another. The files
// remembered last are kept, up to rememberedLimit. Shared by every thread of the process, which
// check a file one at a time (Check).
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

    // About a hundred bytes each: the files of a few thousand pictures.
    static constexpr qsizetype rememberedLimit = 8192;

    // The identity of the open file; none when it cannot be asked.
    static std::optional<Identity> identityOf(const QFile &file);
    static bool isKnownWhole(const QString &path, const Identity &identity);
    static void rememberWhole(const QString &path, const Identity &identity);

    // A thread's turn to check a file: two editors showing one entry read its large pictures once.
    // Made while another thread checks the file, it waits for nothing (a thread waiting would be one
    // less for the work of the process): whenOver is called, on the thread that ends that check, once
    // it is over; a Check made then takes its finding, or the file when it was given up or was of the
    // file in another state.
    class Check
    {
    public:
        enum class Finding
        {
            ToCheck, // this thread checks the file and tells found()
            Whole,
            Damaged,
            Later, // another thread checks the file: whenOver is called once it is over
        };
        Check(const QString &path, const Identity &identity, std::function<void()> whenOver);
        // Without found(), the check was given up.
        ~Check();
        Check(const Check &) = delete;
        Check &operator=(const Check &) = delete;

        Finding finding() const { return m_finding; }
        void found(bool whole);

        // What a check under way shares with the checks that come later.
        struct UnderWay;

        // Blocks until at least count checks of the file wait for another one's end; false when
        // patience ran out first. For tests, which act once a check is known to wait.
        static bool awaitWaiting(const QString &path, int count, std::chrono::milliseconds patience);

    private:
        QString m_path;
        Finding m_finding = Finding::ToCheck;
        std::shared_ptr<UnderWay> m_underWay; // when this thread checks the file
    };
};
