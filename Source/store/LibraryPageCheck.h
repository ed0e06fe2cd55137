// SPDX-License-Identifier: MIT
#pragma once

#include "platform/DatabaseError.h"
#include "store/RealmManager.h"

#include <QObject>
#include <QStringList>

#include <future>
#include <optional>

// One read of every page of the open library on a thread of its own, while the program goes on
// using the library. finished() reaches the thread that made the check once the read is over;
// wait() blocks for it, and so does destroying the check (SQLite cannot cut the read short).
class LibraryPageCheck : public QObject
{
    Q_OBJECT
public:
    struct Result
    {
        // The problems found, empty when every page is whole; none when the read could not run to its
        // end, for the reason in error.
        std::optional<QStringList> problems;
        DatabaseError error;
        // False when no thread could be started for the read (or there was nothing to read).
        bool ran = true;
    };

    explicit LibraryPageCheck(RealmManager::DetachedPageCheck check, QObject *parent = nullptr);
    ~LibraryPageCheck() override;
    LibraryPageCheck(const LibraryPageCheck &) = delete;
    LibraryPageCheck &operator=(const LibraryPageCheck &) = delete;

    // Blocks until the read is over.
    const Result &wait();

Q_SIGNALS:
    void finished();

private:
    std::future<Result> m_running;
    std::optional<Result> m_result;
};
