// SPDX-License-Identifier: MIT
// larkway-calendar-reader: Larkway's reader of the desktop's calendar server, run by Larkway as a child
// process (the server's client library brings plain SQLite, which must never load beside SQLCipher).
// Usage: larkway-calendar-reader PARENT-PID
#include "platform/calendar-reader/CalendarServerReader.h"

#include <csignal>
#include <cstdlib>
#include <string>

#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    // Ends with the program that started it, also when that one is killed.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc != 2 || std::to_string(getppid()) != argv[1])
        return 1;
    std::signal(SIGPIPE, SIG_IGN);

    GMainLoop *loop = g_main_loop_new(nullptr, FALSE);
    int status = 0;
    {
        CalendarServerReader reader(loop);
        reader.start();
        g_main_loop_run(loop);
        status = reader.exitStatus();
    }
    g_main_loop_unref(loop);
    return status;
}
