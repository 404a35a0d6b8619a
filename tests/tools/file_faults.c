/* Faults in what a program under test does to files, preloaded into it
 * (LD_PRELOAD).
 *
 * A stop at one chosen step: the Nth call of fsync, rename, unlink or remove
 * raises a signal, just before or just after the call.
 *   ZARV_STOP_AT=N         the step (1 = the first such call)
 *   ZARV_STOP_SIGNAL=S     the signal number (9 = SIGKILL, 15 = SIGTERM, ...)
 *   ZARV_STOP_WHEN=after   stop after the call instead of before it
 * A program that makes fewer calls than N runs to its end.
 *
 * A file that keeps changing: every stat of it reports a later modification
 * time, as if it were written anew between any two looks.
 *   ZARV_CHANGING_FILE=PATH
 *
 * A full disk: every write of more than N bytes in all fails with ENOSPC.
 *   ZARV_DISK_FULL_AFTER=N
 *
 * A folder whose entries cannot be flushed: fsync of a folder fails with EIO.
 *   ZARV_FOLDER_SYNC_FAILS=1
 *
 * Without these variables every call passes through untouched. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int steps_taken;

static void step(int after) {
    const char *at = getenv("ZARV_STOP_AT");
    const char *when = getenv("ZARV_STOP_WHEN");
    if (at == NULL) {
        return;
    }
    if (!after) {
        ++steps_taken;
    }
    if (steps_taken == atoi(at) && (when != NULL && strcmp(when, "after") == 0) == after) {
        const char *sig = getenv("ZARV_STOP_SIGNAL");
        raise(sig != NULL ? atoi(sig) : SIGKILL);
    }
}

#define REAL(name, params)                         \
    static int(*real) params;                      \
    if (real == NULL) {                            \
        *(void **)&real = dlsym(RTLD_NEXT, #name); \
    }

#define STEP(name, params, args) \
    int name params {            \
        REAL(name, params)       \
        step(0);                 \
        int r = real args;       \
        step(1);                 \
        return r;                \
    }

int fsync(int fd) {
    REAL(fsync, (int))
    struct stat status;
    if (getenv("ZARV_FOLDER_SYNC_FAILS") != NULL && fstat(fd, &status) == 0 &&
        S_ISDIR(status.st_mode)) {
        errno = EIO;
        return -1;
    }
    step(0);
    int r = real(fd);
    step(1);
    return r;
}

static long written;

ssize_t write(int fd, const void *bytes, size_t count) {
    static ssize_t (*real)(int, const void *, size_t);
    if (real == NULL) {
        *(void **)&real = dlsym(RTLD_NEXT, "write");
    }
    const char *full = getenv("ZARV_DISK_FULL_AFTER");
    if (full != NULL && fd > 2) {
        if (written + (long)count > atol(full)) {
            errno = ENOSPC;
            return -1;
        }
        written += (long)count;
    }
    return real(fd, bytes, count);
}
STEP(rename, (const char *from, const char *to), (from, to))
STEP(unlink, (const char *path), (path))
STEP(remove, (const char *path), (path))

static void changed(const char *path, struct timespec *modified) {
    static long looks;
    const char *changing = getenv("ZARV_CHANGING_FILE");
    if (changing != NULL && strcmp(changing, path) == 0) {
        ++looks;
        modified->tv_sec += looks / 1000000000;
        modified->tv_nsec = looks % 1000000000;
    }
}

#define CHANGING(name, type)                   \
    int name(const char *path, type *status) { \
        REAL(name, (const char *, type *))     \
        int r = real(path, status);            \
        if (r == 0) {                          \
            changed(path, &status->st_mtim);   \
        }                                      \
        return r;                              \
    }

CHANGING(stat, struct stat)
CHANGING(stat64, struct stat64)
