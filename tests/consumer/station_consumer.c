/* A C host linked against zarv_station as the package gives it, with no
 * path given: zarv_dll and the country index are found beside the installed
 * library. Prints the same line as station_consumer.cpp. */
#include <stdio.h>

#include "zarv_station.h"

int main(void) {
    zarv_countries *countries = zarv_countries_open(NULL, ZARV_LIVE);
    zarv_country c;
    double lat, lon;
    zarv_paths p;
    char bearing[16];
    int status = ZARV_FAILED;
    if (countries != NULL) {
        status = zarv_countries_resolve(countries, "dl1abc/p", &c);
    }
    if (status == ZARV_FOUND && zarv_locator_centre("JO62QM", &lat, &lon) == ZARV_OK &&
        zarv_beam(lat, lon, c.latitude, c.longitude, &p) == ZARV_OK &&
        zarv_bearing_text(p.short_bearing, bearing, sizeof bearing) == ZARV_OK) {
        printf("DL1ABC/P: %s, CQ %d, %s degrees, %.0f km\n", c.entity, c.cq, bearing, p.short_km);
    } else {
        fprintf(stderr, "station_consumer: %s\n", zarv_station_error());
    }
    zarv_countries_close(countries);
    return status == ZARV_FOUND ? 0 : 3;
}
