// SPDX-License-Identifier: MIT
#include "store/LibraryPageCheck.h"

#include <system_error>

LibraryPageCheck::LibraryPageCheck(RealmManager::DetachedPageCheck check, QObject *parent)
    : QObject(parent)
{
    // With no check there is nothing to read, so the result is ready at once with ran false.
    // finished() is still queued, so it arrives after the constructor returns.
    if (!check) {
        m_result = Result { std::nullopt, {}, false };
        QMetaObject::invokeMethod(this, &LibraryPageCheck::finished, Qt::QueuedConnection);
        return;
    }
    try {
        // The worker posts finished() just before it returns, so a wait() made on that signal
        // blocks only briefly.
        m_running = std::async(std::launch::async, [this, check = std::move(check)] {
            Result result;
            result.problems = check(&result.error);
            QMetaObject::invokeMethod(this, &LibraryPageCheck::finished, Qt::QueuedConnection);
            return result;
        });
    } catch (const std::system_error &error) {
        // std::async throws when no thread can be started; the reason becomes the error, with code
        // 0.
        m_result = Result { std::nullopt, DatabaseError { 0, QString::fromLocal8Bit(error.what()), {} }, false };
        QMetaObject::invokeMethod(this, &LibraryPageCheck::finished, Qt::QueuedConnection);
    }
}

LibraryPageCheck::~LibraryPageCheck()
{
    // This blocks until the worker is done, because the worker still uses this.
    if (m_running.valid())
        m_running.wait();
}

const LibraryPageCheck::Result &LibraryPageCheck::wait()
{
    // A future's get() works only once, so the first result is kept and returned by later calls.
    if (!m_result)
        m_result = m_running.get();
    return *m_result;
}
