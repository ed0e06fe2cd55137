// SPDX-License-Identifier: MIT
#pragma once

struct LibraryState;

// Runs the store facade's read of every page of the open library (LibraryPageCheck): starts it
// once per open library, unless the library was found whole or damaged or a read runs, and takes in
// its result. Whole: the pending side-file changes are forgotten, stray thumbnails removed and a
// waiting quick-entry import started. Damaged or unreadable: the library is marked damaged. Stopped
// by a busy file: read again shortly.
class LibraryPageCheckRunner
{
public:
    explicit LibraryPageCheckRunner(LibraryState &state);

    void start();
    // Waits for the running read and takes in its result.
    void settle();
    // See NoteManager::waitUntilFoundWhole.
    bool waitUntilFoundWhole();

private:
    LibraryState &m_state;
};
