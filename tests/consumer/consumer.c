/* A host linked against the installed library: it prints the bearing from
 * Berlin to Paris and checks that the header it was compiled with is the
 * version the package said it found. */
#include <stdio.h>
#include <string.h>

#include "zarv_dll_api.h"

#if ZARV_DLL_VERSION_MAJOR != 1
#error "built against another major version"
#endif

int main(void) {
    uo_angle *angle = uo_angle_CPP_CONSTRUCTOR();
    double e, bearing;
    if (angle == NULL) {
        return 3;
    }
    e = uo_anglecf_ewinkel(angle, 52.52, 48.8566, 13.405, 2.3522);
    bearing = uo_anglecf_angle(angle, 52.52, 48.8566, e);
    if (uo_anglecf_r(angle, 13.405, 2.3522) < 0) {
        bearing = 360.0 - bearing;
    }
    uo_angle_CPP_DESTRUCTOR(angle);
    printf("zarv_dll %s: %.3f km, bearing %.3f degrees\n", ZARV_DLL_VERSION, e * 6371.0, bearing);
#ifdef EXPECTED_VERSION
    if (strcmp(EXPECTED_VERSION, ZARV_DLL_VERSION) != 0) {
        printf("the package says %s, the header %s\n", EXPECTED_VERSION, ZARV_DLL_VERSION);
        return 1;
    }
#endif
    return 0;
}
