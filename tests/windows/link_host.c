/* A Windows host that links zarv_dll.dll at build time through an import
 * library (MinGW's zarv_dll.dll.a or MSVC's zarv_dll.lib), with no
 * LoadLibrary and no GetProcAddress: every export is called by the name the
 * header declares. It needs no C run-time, so the same source builds with
 * MinGW and with clang for the MSVC ABI, where no MSVC headers or libraries
 * are at hand; it speaks to Windows through three kernel32 functions.
 *
 *   link_host INDEX.idx      (the sample index; its data file beside it)
 *
 * Prints one line per failed check, then "N passed, N failed"; the exit code
 * is the number failed. */
#include "zarv_dll_api.h"

#include "bare_host.h"

static void check(int ok, const char *what) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        say("FAIL: ");
        say(what);
        say("\r\n");
    }
}

static uo_qrz *qrz;

static int same_text(const char *a, const char *b) {
    return uo_qrzcf_get_qrz_strcmp(qrz, a, b) == 0;
}

/* The last word of the command line after the program's name: the index's
 * path, perhaps in double quotes. */
static const char *last_argument(char *line) {
    const char *word = 0;
    int quoted = 0, in_word = 0, words = 0;
    for (; *line != '\0'; ++line) {
        if (*line == '"') {
            quoted = !quoted;
            *line = '\0';
            in_word = 0;
        } else if (!quoted && (*line == ' ' || *line == '\t')) {
            *line = '\0';
            in_word = 0;
        } else if (!in_word) {
            word = line;
            in_word = 1;
            ++words;
        }
    }
    return words >= 2 ? word : 0;
}

static int run(const char *index) {
    const double pi = 3.141592653589793;
    char data[512], dataname[ZARV_DATANAME_SIZE], bytesperkey[ZARV_HEADER_FIELD_SIZE],
        numkeys[ZARV_HEADER_FIELD_SIZE], keylen[ZARV_HEADER_FIELD_SIZE],
        version[ZARV_HEADER_FIELD_SIZE], block[ZARV_BLOCK_SIZE], found[ZARV_FOUND_SIZE];
    unsigned long folder = 0, i;
    zarv_dll *terms = zarv_dll_CPP_CONSTRUCTOR();
    uo_angle *angle = uo_angle_CPP_CONSTRUCTOR();
    double e;
    int position;

    qrz = uo_qrz_CPP_CONSTRUCTOR();
    check(terms != 0 && angle != 0 && qrz != 0, "the three constructors give objects");
    e = uo_anglecf_ewinkel(angle, 0, 0, 0, 90);
    check(near(e, pi / 2, 1e-15), "uo_anglecf_ewinkel: equator, 90 degrees apart");
    check(uo_anglecf_ewinkel(angle, -81.6, 81.6, 0, 180) == pi, "uo_anglecf_ewinkel: antipodes");
    check(near(uo_anglecf_angle(angle, 0, 0, e), 90, 1e-12), "uo_anglecf_angle: due east");
    check(uo_anglecf_r(angle, 0, 90) == 1 && uo_anglecf_r(angle, 90, 0) == -1, "uo_anglecf_r");
    check(zarv_dllcf_angle(terms, 1, 0, 1, pi / 2) == 0, "zarv_dllcf_angle: north");
    check(zarv_dllcf_angle(terms, -1, 0, 1, pi / 2) == 180, "zarv_dllcf_angle: south");
    check(uo_qrzcf_get_qrz_strcmp(qrz, "QA1", "QA1AA") == -1 &&
              uo_qrzcf_get_qrz_strcmp(qrz, "\x80", "\x7f") == 1,
          "uo_qrzcf_get_qrz_strcmp");

    if (index == 0) {
        check(0, "no index named on the command line");
    } else {
        position = uo_qrzcf_get_qrz_header_index(qrz, index, dataname, bytesperkey, numkeys,
                                                 keylen, version);
        check(position == 48, "uo_qrzcf_get_qrz_header_index: 48 bytes");
        check(same_text(dataname, "sample.dat") && same_text(numkeys, "12") &&
                  same_text(version, "1"),
              "uo_qrzcf_get_qrz_header_index: the sample's texts");
        position = uo_qrzcf_get_qrz_index_block(qrz, index, 6, block, 48);
        check(position == 54 && same_text(block, "QA1AA"), "uo_qrzcf_get_qrz_index_block");
        /* The data file lies beside the index. */
        for (i = 0; index[i] != '\0' && i < sizeof data - 16; ++i) {
            data[i] = index[i];
            if (index[i] == '\\' || index[i] == '/') {
                folder = i + 1;
            }
        }
        for (i = 0; dataname[i] != '\0'; ++i) {
            data[folder + i] = dataname[i];
        }
        data[folder + i] = '\0';
        uo_qrzcf_get_qrz_data(qrz, data, 20, found);
        check(same_text(found, "48.857,2.352"), "uo_qrzcf_get_qrz_data");
    }
    zarv_dll_CPP_DESTRUCTOR(terms);
    uo_angle_CPP_DESTRUCTOR(angle);
    uo_qrz_CPP_DESTRUCTOR(qrz);
    zarv_dll_CPP_DESTRUCTOR(0);
    uo_angle_CPP_DESTRUCTOR(0);
    uo_qrz_CPP_DESTRUCTOR(0);

    return summary();
}

#if defined(ZARV_NO_CRT)
void host_start(void) {
    ExitProcess((unsigned int)run(last_argument(GetCommandLineA())));
}
#else
int main(void) { return run(last_argument(GetCommandLineA())); }
#endif
