/* A stand-in for zarv_dll that a test loads in its place: every export is
 * passed to the real library (ZARV_REAL_LIBRARY), and a hook the test sets
 * runs just before a chosen key read, so that the test can rebuild an index
 * at any point of a look-up. A program that cannot set a hook (zarv-host)
 * gets one from its environment: ZARV_RUN_BEFORE_DATA_READ, a shell command
 * run once, just before the first value read. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

#include "zarv_dll_api.h"

static void *real;
static int reads_left = -1;
static void (*hook)(void *);
static void *hook_argument;

/* Runs hook(argument) just before the key read that comes `after` reads from
 * now (1: the next one); once. */
__attribute__((visibility("default"))) void zarv_before_key_read(int after, void (*fn)(void *),
                                                                  void *argument) {
    reads_left = after;
    hook = fn;
    hook_argument = argument;
}

static void *symbol(const char *name) {
    if (real == NULL) {
        real = dlopen(ZARV_REAL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (real == NULL) {
            fprintf(stderr, "forwarding library: %s\n", dlerror());
            abort();
        }
    }
    void *found = dlsym(real, name);
    if (found == NULL) {
        abort();
    }
    return found;
}

#define FORWARD(result, name, params, args)             \
    ZARV_API result ZARV_CALL name params {             \
        static result(ZARV_CALL * target) params;       \
        if (target == NULL) {                           \
            *(void **)&target = symbol(#name);          \
        }                                               \
        return target args;                             \
    }
#define FORWARD_VOID(name, params, args)                \
    ZARV_API void ZARV_CALL name params {               \
        static void(ZARV_CALL * target) params;         \
        if (target == NULL) {                           \
            *(void **)&target = symbol(#name);          \
        }                                               \
        target args;                                    \
    }

FORWARD(double, zarv_dllcf_angle, (zarv_dll * h, double a, double b, double c, double d),
        (h, a, b, c, d))
FORWARD(zarv_dll *, zarv_dll_CPP_CONSTRUCTOR, (void), ())
FORWARD_VOID(zarv_dll_CPP_DESTRUCTOR, (zarv_dll * h), (h))
FORWARD(double, uo_anglecf_ewinkel, (uo_angle * h, double a, double b, double c, double d),
        (h, a, b, c, d))
FORWARD(double, uo_anglecf_angle, (uo_angle * h, double a, double b, double c), (h, a, b, c))
FORWARD(double, uo_anglecf_r, (uo_angle * h, double a, double b), (h, a, b))
FORWARD(uo_angle *, uo_angle_CPP_CONSTRUCTOR, (void), ())
FORWARD_VOID(uo_angle_CPP_DESTRUCTOR, (uo_angle * h), (h))
FORWARD(int32_t, uo_qrzcf_get_qrz_header_index,
        (uo_qrz * h, const char *f, char *d, char *b, char *n, char *k, char *v),
        (h, f, d, b, n, k, v))
FORWARD(int16_t, uo_qrzcf_get_qrz_strcmp, (uo_qrz * h, const char *a, const char *b), (h, a, b))
ZARV_API void ZARV_CALL uo_qrzcf_get_qrz_data(uo_qrz *h, const char *f, int32_t o, char *found) {
    static void(ZARV_CALL * target)(uo_qrz *, const char *, int32_t, char *);
    static int ran;
    if (target == NULL) {
        *(void **)&target = symbol("uo_qrzcf_get_qrz_data");
    }
    const char *command = getenv("ZARV_RUN_BEFORE_DATA_READ");
    if (command != NULL && !ran) {
        ran = 1;
        if (system(command) != 0) {
            fprintf(stderr, "forwarding library: '%s' failed\n", command);
        }
    }
    target(h, f, o, found);
}
FORWARD(uo_qrz *, uo_qrz_CPP_CONSTRUCTOR, (void), ())
FORWARD_VOID(uo_qrz_CPP_DESTRUCTOR, (uo_qrz * h), (h))

ZARV_API int32_t ZARV_CALL uo_qrzcf_get_qrz_index_block(uo_qrz *h, const char *f, int32_t keylen,
                                                        char *block, int32_t curpos) {
    static int32_t(ZARV_CALL * target)(uo_qrz *, const char *, int32_t, char *, int32_t);
    if (target == NULL) {
        *(void **)&target = symbol("uo_qrzcf_get_qrz_index_block");
    }
    if (reads_left > 0 && --reads_left == 0 && hook != NULL) {
        hook(hook_argument);
    }
    return target(h, f, keylen, block, curpos);
}
