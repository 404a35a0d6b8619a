/* The station's C header compiled strictly by C and C++ compilers of any age
   (C89 to C++11 in the tests). A few functions are assigned to pointers of
   the types a host would declare for them, callbacks and structs among
   them, so a change of their types fails to compile. */
#include "zarv_station.h"

typedef zarv_countries *(ZARV_STATION_CALL *countries_open_fn)(const char *, int);
typedef int(ZARV_STATION_CALL *resolve_fn)(zarv_countries *, const char *, zarv_country *);
typedef int(ZARV_STATION_CALL *beam_fn)(double, double, double, double, zarv_paths *);
typedef int(ZARV_STATION_CALL *locator_fn)(double, double, int, char *, int);
typedef int(ZARV_STATION_CALL *build_fn)(const char *, const char *, double, zarv_note_fn, void *,
                                         zarv_build_summary *);
typedef const char *(ZARV_STATION_CALL *error_fn)(void);

static void ZARV_STATION_CALL note(void *context, const char *text) {
    (void)context;
    (void)text;
}

struct station_functions {
    countries_open_fn open;
    resolve_fn resolve;
    beam_fn beam;
    locator_fn locator;
    build_fn build;
    error_fn error;
    zarv_note_fn note;
};

int station_header_check(void);
int station_header_check(void) {
    struct station_functions f;
    zarv_country c;
    f.open = zarv_countries_open;
    f.resolve = zarv_countries_resolve;
    f.beam = zarv_beam;
    f.locator = zarv_locator;
    f.build = zarv_index_build;
    f.error = zarv_station_error;
    f.note = note;
    c.status = ZARV_FOUND;
    return (f.open != 0) + (int)sizeof c.entity + ZARV_ADIF_FIELDS + ZARV_VALUE_SIZE;
}
