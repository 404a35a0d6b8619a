// The class uo_angle: central angle, bearing and east/west term of two points
// on the sphere, latitudes and longitudes in degrees.
#pragma once

#include "zarv_dll_api.h"

// A struct, as the public header declares it for C hosts.
struct uo_angle {
    uo_angle() noexcept = default;
    // Central angle between (n1, o1) and (n2, o2), radians.
    virtual double cf_ewinkel(double n1, double n2, double o1, double o2) noexcept;
    // Bearing at P1 towards P2 in degrees, 0 to 180, from the two latitudes
    // and the central angle.
    virtual double cf_angle(double n1, double n2, double ewinkel) noexcept;
    // Sine of o2 - o1: its sign tells on which side of P1's meridian P2 lies.
    virtual double cf_r(double o1, double o2) noexcept;
    virtual ~uo_angle();

    uo_angle(const uo_angle &) = delete;
    uo_angle &operator=(const uo_angle &) = delete;
};
