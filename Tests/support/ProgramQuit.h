// SPDX-License-Identifier: MIT
#pragma once

// The program's quit as a job that runs while the event loop turns meets it: QCoreApplication::exit
// ends every event loop of the main thread, and no new one turns. When it goes, event loops run
// again (QCoreApplication::exec clears the quit, here without announcing aboutToQuit), so that the
// test goes on.
class ProgramQuit
{
public:
    ProgramQuit() = default;
    ~ProgramQuit();
    ProgramQuit(const ProgramQuit &) = delete;
    ProgramQuit &operator=(const ProgramQuit &) = delete;

    // On the main thread.
    void quit();
    // From a worker: quits on the main thread, and returns once it has.
    void quitFromWorker();
};
