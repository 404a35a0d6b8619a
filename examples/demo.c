/* A short demonstration host in C: loads the library at run time by path,
 * prints a distance and bearing, and reads the sample index.
 *
 *   zarv-demo LIBRARY INDEX
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zarv_dll_api.h"

#if defined(_WIN32)
#include <windows.h>
/* LoadLibraryA's handle is returned as a plain pointer, so the rest of the host uses one handle
   type on both platforms. */
static void *open_library(const char *path) { return (void *)LoadLibraryA(path); }
static void *find(void *library, const char *name) {
    FARPROC address = GetProcAddress((HMODULE)library, name);
    void *object;
    /* C has no direct conversion from a function pointer to an object pointer, so the address's
       bytes are copied instead of cast. */
    memcpy(&object, &address, sizeof object);
    return object;
}
#else
#include <dlfcn.h>
/* RTLD_NOW binds every symbol at load time, so a library with an unresolvable dependency fails
   here and not at its first call; RTLD_LOCAL keeps its symbols out of later lookups by other
   libraries. */
static void *open_library(const char *path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
static void *find(void *library, const char *name) { return dlsym(library, name); }
#endif

/* The exports this host uses, declared as any host declares them. */
static uo_angle *(ZARV_CALL *angle_new)(void);
static void(ZARV_CALL *angle_delete)(uo_angle *);
static double(ZARV_CALL *ewinkel)(uo_angle *, double, double, double, double);
static double(ZARV_CALL *bearing)(uo_angle *, double, double, double);
static double(ZARV_CALL *east_west)(uo_angle *, double, double);
static uo_qrz *(ZARV_CALL *qrz_new)(void);
static void(ZARV_CALL *qrz_delete)(uo_qrz *);
static int32_t(ZARV_CALL *read_header)(uo_qrz *, const char *, char *, char *, char *, char *,
                                       char *);
static int32_t(ZARV_CALL *read_key)(uo_qrz *, const char *, int32_t, char *, int32_t);
static int16_t(ZARV_CALL *compare)(uo_qrz *, const char *, const char *);
static void(ZARV_CALL *read_value)(uo_qrz *, const char *, int32_t, char *);

/* Writes the export's address into slot, which must point to a function pointer the same size as
   void *; returns 0 after naming the missing export, 1 otherwise. */
static int resolve(void *library, void *slot, const char *name) {
    void *address = find(library, name);
    if (address == NULL) {
        fprintf(stderr, "zarv-demo: export %s not found\n", name);
        return 0;
    }
    memcpy(slot, &address, sizeof address);
    return 1;
}

static void distance_and_bearing(void) {
    const double n1 = 52.520, o1 = 13.405, n2 = 48.857, o2 = 2.352;
    uo_angle *angle = angle_new();
    if (angle == NULL) {
        return;
    }
    /* Latitudes are passed before longitudes. The result is later multiplied by 6371 km, the
       Earth's mean radius, so it is used as an angle in radians. */
    const double e = ewinkel(angle, n1, n2, o1, o2);
    double heading = bearing(angle, n1, n2, e);
    /* For example, a computed heading of 60 degrees becomes 300. */
    if (east_west(angle, o1, o2) < 0) {
        heading = 360.0 - heading; /* the second point lies west */
    }
    printf("Berlin (%.3f, %.3f) to Paris (%.3f, %.3f): %.1f km, bearing %.1f degrees\n", n1, o1, n2,
           o2, e * 6371.0, heading);
    angle_delete(angle);
}

/* Binary search for call over the index's sorted keys; returns 0 when found and 1 when not found
   or when no reader could be made. */
static int look_up(const char *index, const char *call) {
    char dataname[ZARV_DATANAME_SIZE], bytesperkey[ZARV_HEADER_FIELD_SIZE],
        numkeys[ZARV_HEADER_FIELD_SIZE], keylen[ZARV_HEADER_FIELD_SIZE],
        version[ZARV_HEADER_FIELD_SIZE], key[ZARV_BLOCK_SIZE], value[ZARV_FOUND_SIZE];
    char data[4096];
    uo_qrz *qrz = qrz_new();
    int32_t first, stride, count, width, low, high;
    if (qrz == NULL) {
        return 1;
    }
    /* The return value is the file offset of the first key. The header fields come back as text; a
       field that is not a number gives 0 from atoi, and a count of 0 ends the search at once. */
    first = read_header(qrz, index, dataname, bytesperkey, numkeys, keylen, version);
    stride = atoi(bytesperkey);
    count = atoi(numkeys);
    width = atoi(keylen);
    printf("%s: %d keys of %d bytes, data file %s, version %s\n", index, count, width, dataname,
           version);

    /* The data file lies beside the index file. */
    {
        const char *slash = strrchr(index, '/');
        /* Length of the directory prefix including its slash: for "data/cty.idx" the slash is at
           4, so the prefix is the first 5 characters, "data/"; with no slash the data name is used
           alone. */
        const int folder = slash == NULL ? 0 : (int)(slash - index + 1);
        snprintf(data, sizeof data, "%.*s%s", folder, index, dataname);
    }
    low = 0;
    high = count - 1;
    while (low <= high) {
        /* Adding half the gap to low keeps low + high from overflowing. */
        const int32_t middle = low + (high - low) / 2;
        int16_t order;
        /* Key i starts at first + i * stride; for instance, with first 64 and stride 16, key 3 is
           read at 112. */
        read_key(qrz, index, width, key, first + middle * stride);
        /* A negative order means call sorts before key, so the upper half is dropped. */
        order = compare(qrz, call, key);
        if (order == 0) {
            /* The value for key middle is read at middle * 20 in the data file; key 7, for
               instance, is read at byte 140. */
            read_value(qrz, data, middle * 20, value);
            printf("%s: key %d, value %s\n", call, middle, value);
            qrz_delete(qrz);
            return 0;
        }
        if (order < 0) {
            high = middle - 1;
        } else {
            low = middle + 1;
        }
    }
    printf("%s: not found\n", call);
    qrz_delete(qrz);
    return 1;
}

int main(int argc, char **argv) {
    void *library;
    /* Exit status 2 marks a usage or loading failure, keeping it apart from look_up's 1 for a call
       that was not found. */
    if (argc != 3) {
        fprintf(stderr, "usage: zarv-demo LIBRARY INDEX\n");
        return 2;
    }
    library = open_library(argv[1]);
    if (library == NULL) {
        fprintf(stderr, "zarv-demo: cannot load %s\n", argv[1]);
        return 2;
    }
    /* The || chain stops at the first export that is missing, so no pointer is called unless all
       of them were found. */
    if (!resolve(library, &angle_new, "uo_angle_CPP_CONSTRUCTOR") ||
        !resolve(library, &angle_delete, "uo_angle_CPP_DESTRUCTOR") ||
        !resolve(library, &ewinkel, "uo_anglecf_ewinkel") ||
        !resolve(library, &bearing, "uo_anglecf_angle") ||
        !resolve(library, &east_west, "uo_anglecf_r") ||
        !resolve(library, &qrz_new, "uo_qrz_CPP_CONSTRUCTOR") ||
        !resolve(library, &qrz_delete, "uo_qrz_CPP_DESTRUCTOR") ||
        !resolve(library, &read_header, "uo_qrzcf_get_qrz_header_index") ||
        !resolve(library, &read_key, "uo_qrzcf_get_qrz_index_block") ||
        !resolve(library, &compare, "uo_qrzcf_get_qrz_strcmp") ||
        !resolve(library, &read_value, "uo_qrzcf_get_qrz_data")) {
        return 2;
    }
    distance_and_bearing();
    return look_up(argv[2], "QF2RS");
}
