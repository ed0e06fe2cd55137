// SPDX-License-Identifier: MIT
// Runs a program as a child subreaper: every process below it whose parent ends is adopted by it
// rather than by init, so that what the program leaves running stays below it. The flag is kept
// across exec.
// Usage: larkway-subreaper PROGRAM [ARGS...]
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "Usage: %s PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    if (prctl(PR_SET_CHILD_SUBREAPER, 1L, 0L, 0L, 0L) != 0) {
        fprintf(stderr, "%s: cannot become a subreaper: %s\n", argv[0], strerror(errno));
        return 127;
    }
    execvp(argv[1], argv + 1);
    fprintf(stderr, "%s: cannot run %s: %s\n", argv[0], argv[1], strerror(errno));
    return 127;
}
