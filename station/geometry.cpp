// Distance and bearing between two points, from the library's geometry.
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

#include "exports.h"
#include "numbers.h"

namespace zarv::station::core {

namespace {

// West of the first point's meridian the bearing is measured the other way
// round.
double full_circle(double bearing, double east_west) {
    // A bearing of 90 with a negative east_west gives 270; a bearing of 0 stays 0.
    return east_west < 0 && bearing > 0 ? 360.0 - bearing : bearing;
}

double radians(double degrees) { return (degrees * pi) / 180.0; }

}  // namespace

route measure(const core::library &dll, const position &from, const position &to, double radius) {
    const library::exports &library = dll.calls();
    const double n1 = from.latitude, o1 = from.longitude, n2 = to.latitude, o2 = to.longitude;
    route r;
    // The distance is the angle from uo_anglecf_ewinkel times radius; the sign of uo_anglecf_r's
    // result picks the side for both bearings.
    r.ewinkel = library.uo_anglecf_ewinkel(library.angle, n1, n2, o1, o2);
    r.distance = r.ewinkel * radius;
    const double east_west = library.uo_anglecf_r(library.angle, o1, o2);
    r.bearing = full_circle(library.uo_anglecf_angle(library.angle, n1, n2, r.ewinkel), east_west);
    // A second bearing from zarv_dllcf_angle, given the sines of both latitudes and the cosine of
    // the first, converted to radians here, and the same angle.
    const double from_terms =
        library.zarv_dllcf_angle(library.terms, std::sin(radians(n2)), std::sin(radians(n1)),
                                 std::cos(radians(n1)), r.ewinkel);
    r.bearing_from_terms = full_circle(from_terms, east_west);
    return r;
}

paths beam_paths(const library &dll, const position &from, const position &to, double radius) {
    const route r = measure(dll, from, to, radius);
    paths p;
    p.short_bearing = r.bearing;
    p.short_km = r.distance;
    // The long path leaves the opposite way: a bearing of 270 gives 90, one of 300 gives 120.
    p.long_bearing = std::fmod(r.bearing + 180.0, 360.0);
    // The circumference less the short path: radius 6371 and 1000 short give about 39030.
    p.long_km = 2 * pi * radius - r.distance;
    return p;
}

std::string bearing_text(double degrees) {
    const std::string text = numbers::fixed(degrees, 1);
    // Rounding to one decimal can give "360.0" (from 359.96) or "-0.0" (from -0.04); both are
    // shown as "0.0".
    return text == "360.0" || text == "-0.0" ? "0.0" : text;
}

}  // namespace zarv::station::core
