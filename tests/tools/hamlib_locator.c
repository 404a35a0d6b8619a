/* Hamlib's Maidenhead conversions, as a peer to compare with: reads lines of
 * "LATITUDE LONGITUDE" on standard input and prints, for each, the locators
 * of 4, 6 and 8 characters and the centre of each, as
 *   LOC4 LAT LON LOC6 LAT LON LOC8 LAT LON
 * with six decimals. */
#include <hamlib/rotator.h>
#include <stdio.h>

int main(void) {
    double latitude, longitude;
    while (scanf("%lf %lf", &latitude, &longitude) == 2) {
        for (int pairs = 2; pairs <= 4; ++pairs) {
            char locator[16];
            double lat, lon;
            if (longlat2locator(longitude, latitude, locator, pairs) != RIG_OK ||
                locator2longlat(&lon, &lat, locator) != RIG_OK) {
                return 1;
            }
            printf("%s%s %.6f %.6f", pairs > 2 ? " " : "", locator, lat, lon);
        }
        printf("\n");
    }
    return 0;
}
