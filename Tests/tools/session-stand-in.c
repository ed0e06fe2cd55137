// SPDX-License-Identifier: MIT
// What tst_TestSession's sessions leave running, in the role its argument names. A small program, as its
// fork is quick: a chain of the test's own program forks ten times slower.
//   main-thread-ends  ends its main thread while a second thread waits, with a child that waits too: the
//                     process then reads as a zombie, though it runs. It prints its pid and its child's
//                     once it reads so.
//   fork-chain        forks and exits, over and over, each child carrying on: a chain that replaces itself
//                     faster than a look at the processes. It prints its first pid, and stops by itself
//                     after a while, should a session fail to end it.
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static pthread_t mainThread;
static pid_t child;

// The state letter of /proc/PID/stat (the command name before it may hold spaces and parentheses).
static char stateOf(pid_t pid)
{
    char path[32];
    snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    FILE *file = fopen(path, "r");
    if (!file)
        return 0;
    char line[512] = { 0 };
    const size_t size = fread(line, 1, sizeof line - 1, file);
    fclose(file);
    const char *name = strrchr(line, ')');
    return name && name + 2 < line + size ? name[2] : 0;
}

static void *outliveTheMainThread(void *unused)
{
    (void)unused;
    pthread_join(mainThread, NULL);
    // The thread is joined a moment before the kernel marks it ended.
    for (int look = 0; look < 1000000 && stateOf(getpid()) != 'Z'; ++look)
        sched_yield();
    if (stateOf(getpid()) == 'Z')
        printf("%d %d\n", (int)getpid(), (int)child);
    else
        printf("the main thread has ended, yet the process does not read as a zombie\n");
    fflush(stdout);
    for (;;)
        pause();
}

int main(int argc, char **argv)
{
    if (argc == 2 && strcmp(argv[1], "main-thread-ends") == 0) {
        child = fork();
        if (child == 0) {
            for (;;)
                pause();
        }
        mainThread = pthread_self();
        pthread_t waiter;
        pthread_create(&waiter, NULL, outliveTheMainThread, NULL);
        pthread_exit(NULL);
    }
    if (argc == 2 && strcmp(argv[1], "fork-chain") == 0) {
        printf("%d\n", (int)getpid());
        fflush(stdout);
        for (int generation = 0; generation < 20000; ++generation) {
            if (fork() != 0)
                _exit(0);
        }
        _exit(0);
    }
    fprintf(stderr, "Usage: %s main-thread-ends|fork-chain\n", argv[0]);
    return 2;
}
