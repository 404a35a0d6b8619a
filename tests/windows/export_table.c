/* A table of export calls: every export of the library, reached by name and
 * (on Windows) by ordinal, called a few thousand times with inputs from a
 * seeded generator, one line per call with the inputs and the results, every
 * double as its bits and every output area as all its bytes. Built for 32-
 * and 64-bit Windows and for Linux from this one source, it prints the same
 * inputs in the same order everywhere, so that compare_export_tables.py can
 * set one library's results beside another's.
 *
 *   export_table LIBRARY > TABLE
 *
 * It writes its index and data files into the current folder and reads them
 * by relative name, so the lines do not depend on where it runs. No call
 * meets a missing file (that would show a message box).
 *
 * A line is "KIND CLASS INPUTS = RESULTS". The class says how results may
 * differ between platforms: exact (bit-identical: edges, keys, header,
 * values, objects), near and wide (geometry within the stated tolerances;
 * wide: angles up to a million degrees), huge (angles far beyond that, where
 * only the result's range is promised) and nan (a not-a-number result, whose
 * sign and payload are the platform's). */
#include <inttypes.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zarv_dll_api.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <dlfcn.h>
#endif

typedef double(ZARV_CALL *terms_angle_fn)(zarv_dll *, double, double, double, double);
typedef zarv_dll *(ZARV_CALL *terms_new_fn)(void);
typedef void(ZARV_CALL *terms_delete_fn)(zarv_dll *);
typedef double(ZARV_CALL *ewinkel_fn)(uo_angle *, double, double, double, double);
typedef double(ZARV_CALL *angle_fn)(uo_angle *, double, double, double);
typedef double(ZARV_CALL *r_fn)(uo_angle *, double, double);
typedef uo_angle *(ZARV_CALL *angle_new_fn)(void);
typedef void(ZARV_CALL *angle_delete_fn)(uo_angle *);
typedef int32_t(ZARV_CALL *header_fn)(uo_qrz *, const char *, char *, char *, char *, char *,
                                      char *);
typedef int32_t(ZARV_CALL *block_fn)(uo_qrz *, const char *, int32_t, char *, int32_t);
typedef int16_t(ZARV_CALL *strcmp_fn)(uo_qrz *, const char *, const char *);
typedef void(ZARV_CALL *data_fn)(uo_qrz *, const char *, int32_t, char *);
typedef uo_qrz *(ZARV_CALL *qrz_new_fn)(void);
typedef void(ZARV_CALL *qrz_delete_fn)(uo_qrz *);

static const char *const names[14] = {
    "zarv_dllcf_angle",         "zarv_dll_CPP_CONSTRUCTOR",      "zarv_dll_CPP_DESTRUCTOR",
    "uo_anglecf_ewinkel",       "uo_anglecf_angle",              "uo_anglecf_r",
    "uo_angle_CPP_CONSTRUCTOR", "uo_angle_CPP_DESTRUCTOR",       "uo_qrzcf_get_qrz_header_index",
    "uo_qrzcf_get_qrz_index_block", "uo_qrzcf_get_qrz_strcmp",  "uo_qrzcf_get_qrz_data",
    "uo_qrz_CPP_CONSTRUCTOR",   "uo_qrz_CPP_DESTRUCTOR"};

/* Each export twice: [0] by name, [1] by ordinal (by name again on Linux). */
typedef void (*any_function)(void);
static any_function address[14][2];
static unsigned long calls;

/* The address of export e for the next call, by name and by ordinal in turn. */
static any_function next_address(int e) { return address[e][calls++ % 2]; }

#define CALL(type, e) ((type)next_address(e))

static int load(const char *path) {
    int e;
#if defined(_WIN32)
    HMODULE library = LoadLibraryA(path);
    if (library == NULL) {
        fprintf(stderr, "cannot load %s (error %lu)\n", path, (unsigned long)GetLastError());
        return 0;
    }
    for (e = 0; e < 14; ++e) {
        FARPROC by_name = GetProcAddress(library, names[e]);
        FARPROC by_ordinal = GetProcAddress(library, MAKEINTRESOURCEA(e + 1));
        memcpy(&address[e][0], &by_name, sizeof by_name);
        memcpy(&address[e][1], &by_ordinal, sizeof by_ordinal);
    }
#else
    void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        return 0;
    }
    for (e = 0; e < 14; ++e) {
        void *symbol = dlsym(library, names[e]);
        memcpy(&address[e][0], &symbol, sizeof symbol);
        address[e][1] = address[e][0];
    }
#endif
    for (e = 0; e < 14; ++e) {
        /* One line each, the same on every platform when both ways agree. */
        printf("resolve exact %s = %s\n", names[e],
               address[e][0] == NULL                ? "missing"
               : address[e][0] != address[e][1]     ? "ordinal-differs"
                                                    : "found");
        if (address[e][0] == NULL || address[e][1] == NULL) {
            return 0;
        }
    }
    return 1;
}

/* The generator of tests/dll/geometry_reference_test.cpp: the same integers on
 * every machine. */
static uint64_t state = 20261214;
static uint64_t next_bits(void) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 33;
}
/* An integer in -range..range divided by 10000: four decimals, rounded the
 * same way everywhere. */
static double next_decimal(int64_t range) {
    return (double)((int64_t)(next_bits() % (uint64_t)(2 * range + 1)) - range) / 10000.0;
}

static uint64_t bits(double v) {
    uint64_t b;
    memcpy(&b, &v, sizeof b);
    return b;
}
static double from_bits(uint64_t b) {
    double v;
    memcpy(&v, &b, sizeof v);
    return v;
}

static void put_double(double v) { printf(" %016" PRIx64, bits(v)); }
static void put_int(long v) { printf(" %ld", v); }
/* Every byte of an output area, the ones after its terminating NUL too. */
static void put_bytes(const char *area, size_t size) {
    size_t i;
    putchar(' ');
    for (i = 0; i < size; ++i) {
        printf("%02x", (unsigned char)area[i]);
    }
}
static void put_text(const char *text) {
    if (text == NULL) {
        printf(" null");
    } else {
        put_bytes(text, strlen(text));
        printf("/%u", (unsigned)strlen(text));
    }
}

/* ------------------------------------------------------------------------ */

static zarv_dll *terms;
static uo_angle *angle;
static uo_qrz *qrz;

static double ewinkel(double n1, double n2, double o1, double o2) {
    return CALL(ewinkel_fn, 3)(angle, n1, n2, o1, o2);
}
static double bearing(double n1, double n2, double e) {
    return CALL(angle_fn, 4)(angle, n1, n2, e);
}
static double east_west(double o1, double o2) { return CALL(r_fn, 5)(angle, o1, o2); }
static double from_terms(double sinn2, double sinn1, double cosn1, double e) {
    return CALL(terms_angle_fn, 0)(terms, sinn2, sinn1, cosn1, e);
}

static void line_ewinkel(const char *class, double n1, double n2, double o1, double o2) {
    printf("ewinkel %s", class);
    put_double(n1), put_double(n2), put_double(o1), put_double(o2);
    printf(" =");
    put_double(ewinkel(n1, n2, o1, o2));
    putchar('\n');
}
static void line_angle(const char *class, double n1, double n2, double e) {
    printf("angle %s", class);
    put_double(n1), put_double(n2), put_double(e);
    printf(" =");
    put_double(bearing(n1, n2, e));
    putchar('\n');
}
static void line_r(const char *class, double o1, double o2) {
    printf("r %s", class);
    put_double(o1), put_double(o2);
    printf(" =");
    put_double(east_west(o1, o2));
    putchar('\n');
}
static void line_terms(const char *class, double sinn2, double sinn1, double cosn1, double e) {
    printf("terms %s", class);
    put_double(sinn2), put_double(sinn1), put_double(cosn1), put_double(e);
    printf(" =");
    put_double(from_terms(sinn2, sinn1, cosn1, e));
    putchar('\n');
}

/* The bearing from P1 to P2 through the central angle the library gives. */
static void line_bearing(const char *class, double n1, double o1, double n2, double o2) {
    printf("bearing %s", class);
    put_double(n1), put_double(o1), put_double(n2), put_double(o2);
    printf(" =");
    put_double(bearing(n1, n2, ewinkel(n1, n2, o1, o2)));
    putchar('\n');
}

/* A pair of points the way a host goes from them to a bearing: the central
 * angle, the bearing from it, east or west, and the bearing from terms made
 * with the library's own sines (uo_anglecf_r(h, 0, x) is sin x, and
 * uo_anglecf_r(h, x, 90) is cos x). Every value after the first is a result
 * that feeds the next call. */
static void line_pair(const char *class, double n1, double o1, double n2, double o2) {
    double e, sinn2, sinn1, cosn1;
    printf("pair %s", class);
    put_double(n1), put_double(o1), put_double(n2), put_double(o2);
    printf(" =");
    e = ewinkel(n1, n2, o1, o2);
    put_double(e);
    put_double(bearing(n1, n2, e));
    put_double(east_west(o1, o2));
    sinn2 = east_west(0, n2);
    sinn1 = east_west(0, n1);
    cosn1 = east_west(n1, 90);
    put_double(sinn2), put_double(sinn1), put_double(cosn1);
    put_double(from_terms(sinn2, sinn1, cosn1, e));
    putchar('\n');
}

static void geometry(void) {
    const double pi = 3.141592653589793;
    const double inf = HUGE_VAL;
    const double nan_value = from_bits(0x7ff8000000000000ull);
    const double negative_nan = from_bits(0xfff8000000000000ull);
    const double smallest = from_bits(1); /* the least subnormal */
    const double largest = from_bits(0x7fefffffffffffffull);
    const double wide[] = {360.5, -720.25, 4000.125, 65536.5, -1e5 - 0.5, 123456.7891, 1e6,
                           -1e6, 1048576.25};
    const double huge[] = {1e20, -1e20, 5.3e20, 1e100, -1e200, 1e300, largest, -largest};
    size_t i;
    int k;

    /* Edges that hold exactly everywhere. */
    line_bearing("exact", 50, 10, 10, 10);     /* due south, quotient below -1 */
    line_bearing("exact", 60, 20, 20, 20);     /* due south, quotient exactly -1 */
    /* From a pole with a central angle of 1 radian (with the one that
     * uo_anglecf_ewinkel gives, the quotient is rounding noise everywhere). */
    line_angle("exact", 90, 10, 1);
    line_angle("exact", -90, 10, 1);
    line_ewinkel("exact", -81.6, 81.6, 0, 180); /* antipodes, sum below -1 */
    line_ewinkel("exact", 0, 0, 0, 180);       /* antipodes, sum exactly -1 */
    line_ewinkel("exact", 48.1, 48.1, 11.6, 11.6); /* identical points */
    line_angle("exact", 20, 30, 0);            /* ewinkel 0: a zero divisor */
    line_angle("exact", 20, 20, 0);            /* 0/0 */
    line_r("exact", 0, 90);
    line_r("exact", 90, 0);
    line_r("exact", 0, 0);
    line_r("exact", -0.0, 0);
    line_r("exact", 0, smallest);
    line_r("exact", 0, -smallest);
    line_terms("exact", 1, 0, 1, pi / 2);
    line_terms("exact", -1, 0, 1, pi / 2);
    line_terms("exact", 0.6, 0.5, 0.866, 0);
    line_terms("exact", 0.4, 0.5, 0.866, 0);
    line_terms("exact", nextafter(-1.0, -2.0), 0, 1, pi / 2);
    line_terms("exact", 0.5, 0.5, 0, 1);       /* cosn1 exactly 0 */
    /* The same edges as a host meets them, and values beside them. */
    line_pair("near", 50, 10, 10, 10);
    line_pair("near", -81.6, 0, 81.6, 180);
    line_pair("near", 48.1, 11.6, 48.1, 11.6);
    line_ewinkel("near", 0, 0, 0, 90);
    line_ewinkel("near", 10, 50, 20, 20);
    line_angle("near", 0, 0, pi / 2);
    /* Not-a-number and infinite arguments in every position: the arc-cosine
     * rule gives 0, uo_anglecf_r not a number. */
    for (k = 0; k < 4; ++k) {
        const double special[3] = {nan_value, inf, -inf};
        size_t s;
        for (s = 0; s < 3; ++s) {
            double v[4] = {10, 20, 30, 40};
            v[k] = special[s];
            line_ewinkel("exact", v[0], v[1], v[2], v[3]);
            line_terms("exact", v[0] / 100, v[1] / 100, v[2] / 100, v[3] / 100);
            if (k < 3) {
                line_angle("exact", v[0], v[1], v[2] / 100);
            }
            if (k < 2) {
                line_r("nan", v[0], v[1]);
            }
        }
    }
    line_r("nan", 0, negative_nan);
    line_r("nan", negative_nan, 0);
    line_r("nan", nan_value, negative_nan);
    line_r("nan", inf, inf);
    line_r("nan", -inf, 5);
    line_r("nan", largest, -largest); /* the difference overflows: sin(-inf) */

    /* Random pairs of points on the globe. */
    for (i = 0; i < 600; ++i) {
        const double n1 = next_decimal(900000), o1 = next_decimal(1800000);
        const double n2 = next_decimal(900000), o2 = next_decimal(1800000);
        line_pair("near", n1, o1, n2, o2);
    }
    /* Each geometry export alone with inputs straight from the generator. */
    for (i = 0; i < 300; ++i) {
        const double n1 = next_decimal(900000), n2 = next_decimal(900000);
        const double e = (double)(next_bits() % 31416) / 10000.0;
        const double s2 = next_decimal(10000), s1 = next_decimal(10000);
        const double c1 = (double)(next_bits() % 10001) / 10000.0;
        line_angle("near", n1, n2, e);
        line_terms("near", s2, s1, c1, e);
        line_r("near", next_decimal(1800000), next_decimal(1800000));
    }
    /* Angles far outside the globe's ranges, which go through the formulas as
     * they are: within the tolerances up to a million degrees or so. */
    for (i = 0; i < sizeof wide / sizeof wide[0]; ++i) {
        line_r("wide", 0, wide[i]);
        line_r("wide", wide[i], 1.5);
        line_ewinkel("wide", 10.5, -20.25, 3, wide[i]);
        line_pair("wide", 40.25, 3, -20.5, wide[i]);
        line_pair("wide", wide[i], 3, 30, 40.5);
        line_terms("wide", 0.25, -0.5, 0.75, wide[i] / 57.3);
    }
    for (i = 0; i < 60; ++i) {
        /* up to a million degrees */
        const double o = next_decimal(1800000) * (double)(1 + next_bits() % 5555);
        line_pair("wide", next_decimal(900000), next_decimal(1800000), next_decimal(900000), o);
    }
    /* Far beyond: the sines and cosines of the Windows DLLs drift from the
     * other targets' as the angle grows, and from 2^63 radians (5.3e20
     * degrees) on have nothing in common with them (README.md, "Floating
     * point"); only the result's range is promised. */
    for (i = 0; i < sizeof huge / sizeof huge[0]; ++i) {
        line_r("huge", 0, huge[i]);
        line_ewinkel("huge", 10.5, -20.25, 3, huge[i]);
        line_ewinkel("huge", huge[i], 30, 3, 40.5);
        line_angle("huge", huge[i], 30, 1);
        line_angle("huge", 10, 30, huge[i] / 57.3);
        line_terms("huge", 0.25, -0.5, 0.75, huge[i]);
    }
}

/* ------------------------------------------------------------------------ */

static void write_file(const char *name, const unsigned char *bytes, size_t size) {
    FILE *file = fopen(name, "wb");
    if (file == NULL || fwrite(bytes, 1, size, file) != size || fclose(file) != 0) {
        fprintf(stderr, "cannot write %s\n", name);
        exit(2);
    }
}

/* A byte for a file: mostly letters and digits, often the bytes the text-mode
 * rules treat specially (CR, LF, 0x1A, NUL), sometimes anything. */
static unsigned char file_byte(void) {
    static const unsigned char special[] = {'\r', '\n', 0x1a, 0, 0x80, 0xff, ' '};
    const uint64_t pick = next_bits() % 20;
    if (pick < 3) {
        return special[next_bits() % sizeof special];
    }
    if (pick < 4) {
        return (unsigned char)next_bits();
    }
    return (unsigned char)("QRSTUVWXYZ0123456789ABCDEF.,"[next_bits() % 28]);
}

static const char *const index_files[] = {"table-a.idx", "table-b.idx", "table-c.idx",
                                          "table-d.idx", "table-e.idx"};
static const char *const data_files[] = {"table-a.dat", "table-b.dat"};

static void make_files(void) {
    static const char plain_header[] = "table-a.dat\0\0\0\0\0"
                                       "6\0\0\0\0\0\0\0"
                                       "40\0\0\0\0\0\0"
                                       "6\0\0\0\0\0\0\0"
                                       "1\0\0\0\0\0\0\0";
    unsigned char bytes[600];
    size_t i;
    /* a: a plain header and keys with the special bytes among them */
    memcpy(bytes, plain_header, 48);
    for (i = 48; i < 400; ++i) {
        bytes[i] = file_byte();
    }
    write_file(index_files[0], bytes, 400);
    /* b: CR LF, CR CR and 0x1A inside the header fields */
    for (i = 0; i < 120; ++i) {
        bytes[i] = file_byte();
    }
    memcpy(bytes, "calls\r\n.dat\r\r\n", 14);
    write_file(index_files[1], bytes, 120);
    /* c: shorter than a header */
    write_file(index_files[2], (const unsigned char *)"short\r\nfile", 11);
    /* d: empty */
    write_file(index_files[3], bytes, 0);
    /* e: a carriage return as the last byte */
    memcpy(bytes, plain_header, 48);
    memcpy(bytes + 48, "QA1AA\0QB2\r", 10);
    write_file(index_files[4], bytes, 58);
    /* data: values of 20 bytes and whatever lies between */
    for (i = 0; i < 600; ++i) {
        bytes[i] = file_byte();
    }
    write_file(data_files[0], bytes, 600);
    write_file(data_files[1], (const unsigned char *)"52.520,13.405\r\n\r\n\x1a tail", 23);
}

static void remove_files(void) {
    size_t i;
    for (i = 0; i < sizeof index_files / sizeof index_files[0]; ++i) {
        remove(index_files[i]);
    }
    for (i = 0; i < sizeof data_files / sizeof data_files[0]; ++i) {
        remove(data_files[i]);
    }
}

static void headers(void) {
    size_t f;
    for (f = 0; f < sizeof index_files / sizeof index_files[0]; ++f) {
        char areas[5][ZARV_DATANAME_SIZE + 3];
        int32_t position;
        int skip;
        /* All five outputs, then each one left out (a null pointer). */
        for (skip = -1; skip < 5; ++skip) {
            char *out[5];
            int a;
            memset(areas, 0xa5, sizeof areas);
            for (a = 0; a < 5; ++a) {
                out[a] = a == skip ? NULL : areas[a];
            }
            position = CALL(header_fn, 8)(qrz, index_files[f], out[0], out[1], out[2], out[3],
                                          out[4]);
            printf("header exact %s %d =", index_files[f], skip);
            put_int((long)position);
            put_bytes(areas[0], ZARV_DATANAME_SIZE + 3);
            for (a = 1; a < 5; ++a) {
                put_bytes(areas[a], ZARV_HEADER_FIELD_SIZE + 3);
            }
            putchar('\n');
        }
    }
}

static void key_blocks(void) {
    static const int32_t keylens[] = {-1, 0, 1, 6, 9};
    /* Every position up to past the end (every other one in the long file). */
    static const int32_t ends[] = {410, 125, 65, 65, 65};
    size_t f, k;
    for (f = 0; f < sizeof index_files / sizeof index_files[0]; ++f) {
        int32_t curpos;
        for (curpos = -3; curpos <= ends[f]; curpos += f == 0 ? 2 : 1) {
            for (k = 0; k < sizeof keylens / sizeof keylens[0]; ++k) {
                char block[ZARV_BLOCK_SIZE + 3];
                int32_t position;
                memset(block, 0xa5, sizeof block);
                position = CALL(block_fn, 9)(qrz, index_files[f], keylens[k], block, curpos);
                printf("block exact %s %ld %ld =", index_files[f], (long)keylens[k], (long)curpos);
                put_int((long)position);
                put_bytes(block, sizeof block);
                putchar('\n');
            }
        }
    }
    /* A null block: only the position. */
    printf("block exact %s 6 48 null =", index_files[0]);
    put_int((long)CALL(block_fn, 9)(qrz, index_files[0], 6, NULL, 48));
    putchar('\n');
}

static void values(void) {
    size_t f;
    for (f = 0; f < sizeof data_files / sizeof data_files[0]; ++f) {
        int32_t offset;
        for (offset = -2; offset <= (f == 0 ? 602 : 25); ++offset) {
            char found[ZARV_FOUND_SIZE + 3];
            memset(found, 0xa5, sizeof found);
            CALL(data_fn, 11)(qrz, data_files[f], offset, found);
            printf("data exact %s %ld =", data_files[f], (long)offset);
            put_bytes(found, sizeof found);
            putchar('\n');
        }
    }
    CALL(data_fn, 11)(qrz, data_files[0], 0, NULL);
    printf("data exact %s 0 null = done\n", data_files[0]);
}

static void comparisons(void) {
    static const unsigned char alphabet[] = {'Q', 'A', '1', 'Z', '0', '/', 0x7f, 0x80, 0xff, 'a'};
    int i;
    for (i = 0; i < 400; ++i) {
        char a[10], b[10];
        size_t la = (size_t)(next_bits() % 8), lb, j;
        for (j = 0; j < la; ++j) {
            a[j] = (char)alphabet[next_bits() % sizeof alphabet];
        }
        a[la] = '\0';
        /* Often b starts like a: equal texts, prefixes, a last byte apart. */
        lb = next_bits() % 3 == 0 ? (size_t)(next_bits() % 8) : la;
        for (j = 0; j < lb; ++j) {
            b[j] = j < la && next_bits() % 4 != 0 ? a[j]
                                                  : (char)alphabet[next_bits() % sizeof alphabet];
        }
        b[lb] = '\0';
        printf("strcmp exact");
        put_text(a), put_text(b);
        printf(" =");
        put_int((long)CALL(strcmp_fn, 10)(qrz, a, b));
        putchar('\n');
    }
    printf("strcmp exact null");
    put_text("QA1");
    printf(" =");
    put_int((long)CALL(strcmp_fn, 10)(qrz, NULL, "QA1"));
    printf("\nstrcmp exact");
    put_text("QA1");
    printf(" null =");
    put_int((long)CALL(strcmp_fn, 10)(qrz, "QA1", NULL));
    printf("\nstrcmp exact null null =");
    put_int((long)CALL(strcmp_fn, 10)(qrz, NULL, NULL));
    putchar('\n');
}

/* Objects made and destroyed through every constructor and destructor: a
 * handle is there (its value differs between runs and platforms), a second
 * object has a handle of its own, null is ignored. */
static void objects(void) {
    int i;
    for (i = 0; i < 20; ++i) {
        zarv_dll *t1 = CALL(terms_new_fn, 1)(), *t2 = CALL(terms_new_fn, 1)();
        uo_angle *a1 = CALL(angle_new_fn, 6)(), *a2 = CALL(angle_new_fn, 6)();
        uo_qrz *q1 = CALL(qrz_new_fn, 12)(), *q2 = CALL(qrz_new_fn, 12)();
        printf("objects exact %d = %s %s %s\n", i,
               t1 != NULL && t2 != NULL && t1 != t2 ? "two" : "wrong",
               a1 != NULL && a2 != NULL && a1 != a2 ? "two" : "wrong",
               q1 != NULL && q2 != NULL && q1 != q2 ? "two" : "wrong");
        CALL(terms_delete_fn, 2)(t1), CALL(terms_delete_fn, 2)(t2);
        CALL(angle_delete_fn, 7)(a1), CALL(angle_delete_fn, 7)(a2);
        CALL(qrz_delete_fn, 13)(q1), CALL(qrz_delete_fn, 13)(q2);
    }
    CALL(terms_delete_fn, 2)(NULL);
    CALL(angle_delete_fn, 7)(NULL);
    CALL(qrz_delete_fn, 13)(NULL);
    printf("objects exact null = ignored\n");
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: export_table LIBRARY > TABLE\n");
        return 2;
    }
#if defined(_WIN32)
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    if (!load(argv[1])) {
        return 1;
    }
    terms = CALL(terms_new_fn, 1)();
    angle = CALL(angle_new_fn, 6)();
    qrz = CALL(qrz_new_fn, 12)();
    if (terms == NULL || angle == NULL || qrz == NULL) {
        fprintf(stderr, "a constructor gave null\n");
        return 1;
    }
    geometry();
    make_files();
    headers();
    key_blocks();
    values();
    remove_files();
    comparisons();
    objects();
    CALL(terms_delete_fn, 2)(terms);
    CALL(angle_delete_fn, 7)(angle);
    CALL(qrz_delete_fn, 13)(qrz);
    printf("calls exact = %lu\n", calls);
    return fflush(stdout) == 0 ? 0 : 1;
}
