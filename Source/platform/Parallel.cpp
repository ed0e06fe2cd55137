// SPDX-License-Identifier: MIT
#include "platform/Parallel.h"

#include <QThread>

#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace Parallel {

void forEachIndex(qsizetype count, const std::function<void(qsizetype)> &work)
{
    if (count <= 0)
        return;
    std::atomic<qsizetype> next = 0;
    const auto drain = [&] {
        for (qsizetype index = next++; index < count; index = next++)
            work(index);
    };
    const qsizetype helpers = qMin(count, qsizetype(qMax(1, QThread::idealThreadCount()))) - 1;
    std::vector<std::thread> threads;
    threads.reserve(size_t(helpers));
    for (qsizetype i = 0; i < helpers; ++i) {
        try {
            threads.emplace_back(drain);
        } catch (const std::system_error &) {
            break; // the threads started so far and this one share the work
        }
    }
    drain();
    for (std::thread &thread : threads)
        thread.join();
}

}
