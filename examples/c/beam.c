/* beam.c: the country of a call sign and the short path to it from the
 * station's locator, through the station's C face (zarv_station.h).
 *   cc beam.c $(pkg-config --cflags --libs zarv_station) -o beam && ./beam */
#include <stdio.h>

#include "zarv_station.h"

int main(void) {
    /* NULL: countries.idx where the station finds it (beside the library) */
    zarv_countries *cty = zarv_countries_open(NULL, ZARV_LIVE);
    zarv_country c;
    double lat, lon;
    zarv_paths p;
    int found = cty && zarv_countries_resolve(cty, "dl1abc/p", &c) == ZARV_FOUND &&
                zarv_locator_centre("JO62QM", &lat, &lon) == ZARV_OK &&
                zarv_beam(lat, lon, c.latitude, c.longitude, &p) == ZARV_OK;
    if (found)
        printf("%s: %.1f degrees, %.0f km\n", c.entity, p.short_bearing, p.short_km);
    else
        fprintf(stderr, "%s\n", zarv_station_error());
    zarv_countries_close(cty);
    return found ? 0 : 1;
}
