/*
 * Computes distance and bearing between two points through the library's function pointers, with a
 * uo_angle and a zarv_dll owned by unique_ptrs that free them with the library's destructors. The
 * bearing is computed twice, once from the library alone and once from sine and cosine terms taken
 * here, and both are widened to 0 to 360.
 */
#include "route.h"

#include <cmath>
#include <memory>
#include <new>

namespace {

// West of the first point's meridian the bearing is measured the other way
// round.
double full_circle(double bearing, double east_west) {
    // A bearing of 90 with a negative east/west term becomes 270; a bearing of 0 stays 0.
    return east_west < 0 && bearing > 0 ? 360.0 - bearing : bearing;
}

double radians(double degrees) { return (degrees * 3.141592653589793) / 180.0; }

}  // namespace

route measure(const zarv_library &library, double n1, double o1, double n2, double o2,
              double radius) {
    const std::unique_ptr<uo_angle, decltype(library.uo_angle_CPP_DESTRUCTOR)> angle(
        library.uo_angle_CPP_CONSTRUCTOR(), library.uo_angle_CPP_DESTRUCTOR);
    const std::unique_ptr<zarv_dll, decltype(library.zarv_dll_CPP_DESTRUCTOR)> terms(
        library.zarv_dll_CPP_CONSTRUCTOR(), library.zarv_dll_CPP_DESTRUCTOR);
    // Either constructor returning null is reported as an allocation failure.
    if (!angle || !terms) {
        throw std::bad_alloc();
    }
    route r;
    r.ewinkel = library.uo_anglecf_ewinkel(angle.get(), n1, n2, o1, o2);
    // Arc length is the central angle times the radius: 0.1 radians on 6371 km gives 637.1 km.
    r.distance = r.ewinkel * radius;
    const double east_west = library.uo_anglecf_r(angle.get(), o1, o2);
    r.bearing = full_circle(library.uo_anglecf_angle(angle.get(), n1, n2, r.ewinkel), east_west);
    // The degrees are converted to radians before sin and cos.
    const double from_terms =
        library.zarv_dllcf_angle(terms.get(), std::sin(radians(n2)), std::sin(radians(n1)),
                                 std::cos(radians(n1)), r.ewinkel);
    r.bearing_from_terms = full_circle(from_terms, east_west);
    return r;
}
