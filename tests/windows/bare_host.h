/* What the Windows hosts linked at build time share: three kernel32
 * functions declared by hand (no C run-time, no Windows headers: the same
 * source builds with MinGW and with clang for the MSVC ABI), a line out, and
 * a count of checks. Included once per program. */
#ifndef ZARV_BARE_HOST_H
#define ZARV_BARE_HOST_H

#define WINAPI_IMPORT __declspec(dllimport)
#if defined(_WIN64)
#define WINAPI_CALL
#else
#define WINAPI_CALL __stdcall
#endif

WINAPI_IMPORT void *WINAPI_CALL GetStdHandle(unsigned long which);
WINAPI_IMPORT int WINAPI_CALL WriteFile(void *file, const void *bytes, unsigned long count,
                                        unsigned long *written, void *overlapped);
WINAPI_IMPORT char *WINAPI_CALL GetCommandLineA(void);
WINAPI_IMPORT void WINAPI_CALL ExitProcess(unsigned int code);

#if defined(ZARV_NO_CRT)
/* clang marks a program that uses floating point with this symbol; the C
 * run-time would define it. */
int _fltused = 0;
#endif

static int passed, failed;

static unsigned long length(const char *text) {
    unsigned long n = 0;
    while (text[n] != '\0') {
        ++n;
    }
    return n;
}

static void say(const char *text) {
    unsigned long written;
    WriteFile(GetStdHandle((unsigned long)-11), text, length(text), &written, 0);
}

static void say_number(int value) {
    char digits[12];
    int at = 11;
    digits[at] = '\0';
    do {
        digits[--at] = (char)('0' + value % 10);
        value /= 10;
    } while (value > 0 && at > 0);
    say(digits + at);
}

/* "N passed, N failed"; the number failed, for the exit code. */
static int summary(void) {
    say_number(passed);
    say(" passed, ");
    say_number(failed);
    say(" failed\r\n");
    return failed;
}

static int near(double got, double want, double tolerance) {
    const double difference = got > want ? got - want : want - got;
    return difference <= tolerance;
}

#endif
