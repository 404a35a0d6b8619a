// The class zarv_dll: the bearing from terms the host computed itself.
#pragma once

#include "zarv_dll_api.h"

// A struct, as the public header declares it for C hosts.
struct zarv_dll {
    zarv_dll() noexcept = default;
    // Bearing at P1 towards P2 in degrees, 0 to 180. Note the order: the sine
    // of P2's latitude comes before P1's terms.
    virtual double cf_angle(double sinn2, double sinn1, double cosn1, double ewinkel) noexcept;
    virtual ~zarv_dll();

    zarv_dll(const zarv_dll &) = delete;
    zarv_dll &operator=(const zarv_dll &) = delete;
};
