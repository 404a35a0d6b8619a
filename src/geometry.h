// Rules every geometry operation shares: the value of pi, the arc-cosine rule
// at and beyond the ends of its domain, and the bearing formula both classes
// compute, so that the two bearings cannot drift apart.
#pragma once

#include <cmath>
#include <limits>

namespace zarv {

// The double nearest to 3.141592653589793, the usual double value of pi.
inline constexpr double pi = 3.141592653589793;

// Degrees to radians and back, multiplying first, as the formulas are written.
inline double radians(double degrees) noexcept { return (degrees * pi) / 180.0; }
inline double degrees(double radians) noexcept { return (radians * 180.0) / pi; }

// The arc cosine at the edges: exactly 1 gives 0 and exactly -1 gives pi.
// Rounding can push a finite argument just below -1 (due south along a
// meridian, nearly antipodal points); that gives the end value pi, so due
// south stays 180 degrees and antipodes stay half the globe apart. Above 1
// gives 0, which is the end value there. Infinities (a zero divisor:
// identical points, P1 on a pole) and not-a-number give 0. The library call
// only ever sees its open domain.
inline double arc_cosine(double x) noexcept {
    if (x > -1.0 && x < 1.0) {
        return std::acos(x);
    }
    if (x <= -1.0 && x >= -std::numeric_limits<double>::max()) {
        return pi;
    }
    return 0.0;
}

// The bearing at P1 towards P2 in degrees, 0 to 180, from the sine of P2's
// latitude, the sine and cosine of P1's and the central angle in radians.
// Neither the quotient is clamped nor its divisor tested: a zero divisor
// gives an infinite or not-a-number quotient, which the arc-cosine rule
// turns into 0.
inline double bearing_from_terms(double sinn2, double sinn1, double cosn1,
                                 double ewinkel) noexcept {
    const double cosewinkel = std::cos(ewinkel);
    const double upperline = sinn2 - (sinn1 * cosewinkel);
    const double sinewinkel = std::sin(ewinkel);
    const double lowerline = cosn1 * sinewinkel;
    const double h = upperline / lowerline;
    return degrees(arc_cosine(h));
}

}  // namespace zarv
