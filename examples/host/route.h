// Distance and bearing between two points, from the library's geometry.
#pragma once

#include "zarv_library.h"

struct route {
    double ewinkel;             // central angle, radians
    double distance;            // on the sphere, in the radius's unit
    double bearing;             // from the first point, 0 to 360 degrees
    double bearing_from_terms;  // the same, from terms this host computed
};

// Latitudes and longitudes in degrees. The library's bearing runs from 0 to
// 180 without telling east from west; the east/west term turns it into 0 to
// 360.
route measure(const zarv_library &library, double n1, double o1, double n2, double o2,
              double radius);
