/* Preloaded into Wine's 32-bit loader when it runs under qemu-i386 (into
 * nothing else; wine32-qemu.sh gives it to the guest only). It makes the
 * guest meet the kernel's behaviour where qemu's user mode differs, and
 * keeps what it does to itself.
 *
 * - mmap with MAP_FIXED_NOREPLACE maps exactly at the address asked for or
 *   fails with EEXIST, as the kernel does. qemu 7.2 takes the flag for a
 *   mere hint and maps elsewhere when the range is taken. Wine reserves its
 *   address space this way and, given another address, releases it and
 *   tries again with halves of the range down to 64 KiB: some 130 000 calls,
 *   which made every start take about a minute. Here an unhonoured hint is
 *   released at once and the call fails with EEXIST.
 *
 * - LD_PRELOAD leaves the environment at start, so that what the guest
 *   starts (the 64-bit wineserver, the shell of the loader's stand-in) does
 *   not try to load this 32-bit library; the stand-in hands it to every
 *   guest it starts.
 *
 * - ZARV_WINE_EXIT_STATUS=FILE: the process writes the status it exits with
 *   to FILE, and the variable leaves the environment too, so only the
 *   program started first writes it. Wine's server sends SIGKILL to a
 *   process that has told it that it is ending and is still there half a
 *   second later; qemu's own exit takes some 80 ms, on a loaded machine
 *   longer, and the program's status would read "killed" although it had
 *   ended. wine-run.sh then takes the status from FILE.
 *
 * Built with the i686 cross compiler: i686-linux-gnu-gcc -shared -fPIC. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

static char exit_status_file[4096];

__attribute__((constructor)) static void start(void) {
    const char *file = getenv("ZARV_WINE_EXIT_STATUS");
    if (file != NULL && strlen(file) < sizeof exit_status_file) {
        strcpy(exit_status_file, file);
    }
    unsetenv("ZARV_WINE_EXIT_STATUS");
    unsetenv("LD_PRELOAD");
}

/* The kernel's answer to a MAP_FIXED_NOREPLACE that did not get its address. */
static void *honour_noreplace(void *wanted, size_t length, int flags, long got) {
    if (got == -1) {
        return MAP_FAILED;
    }
    if ((flags & MAP_FIXED_NOREPLACE) && (void *)got != wanted) {
        syscall(SYS_munmap, got, length);
        errno = EEXIST;
        return MAP_FAILED;
    }
    return (void *)got;
}

void *mmap64(void *address, size_t length, int protection, int flags, int fd, off64_t offset) {
    /* mmap2 counts the offset in 4096-byte pages, as the C library's own does. */
    if (offset & 4095) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    const long got = syscall(SYS_mmap2, address, length, protection, flags, fd,
                             (unsigned long)(offset >> 12));
    return honour_noreplace(address, length, flags, got);
}

void *mmap(void *address, size_t length, int protection, int flags, int fd, off_t offset) {
    return mmap64(address, length, protection, flags, fd, (off64_t)offset);
}

static void record_exit_status(int status) {
    if (exit_status_file[0] == '\0') {
        return;
    }
    const int fd = open(exit_status_file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        char text[16];
        const int length = snprintf(text, sizeof text, "%d\n", status & 0xff);
        if (write(fd, text, (size_t)length) != length) {
            unlink(exit_status_file);
        }
        close(fd);
    }
    exit_status_file[0] = '\0';
}

void exit(int status) {
    record_exit_status(status);
    void *symbol = dlsym(RTLD_NEXT, "exit");
    void (*next)(int);
    memcpy(&next, &symbol, sizeof next);
    next(status);
    __builtin_unreachable();
}

void _exit(int status) {
    record_exit_status(status);
    syscall(SYS_exit_group, status);
    __builtin_unreachable();
}
