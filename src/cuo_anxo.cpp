// The exports of the class uo_angle.
#include <new>

#include "uo_angXO.h"

extern "C" {

// Forwards to the member on a handle from uo_angle_CPP_CONSTRUCTOR that has not yet been
// destroyed; being noexcept, any exception from the member ends the process through
// std::terminate.
ZARV_API double ZARV_CALL uo_anglecf_ewinkel(uo_angle *this_hdl, double n1, double n2, double o1,
                                             double o2) noexcept {
    return this_hdl->cf_ewinkel(n1, n2, o1, o2);
}

ZARV_API double ZARV_CALL uo_anglecf_angle(uo_angle *this_hdl, double n1, double n2,
                                           double ewinkel) noexcept {
    return this_hdl->cf_angle(n1, n2, ewinkel);
}

ZARV_API double ZARV_CALL uo_anglecf_r(uo_angle *this_hdl, double o1, double o2) noexcept {
    return this_hdl->cf_r(o1, o2);
}

// The nothrow form returns null instead of throwing when allocation fails, so callers must test
// the handle.
ZARV_API uo_angle *ZARV_CALL uo_angle_CPP_CONSTRUCTOR(void) noexcept {
    return new (std::nothrow) uo_angle;
}

ZARV_API void ZARV_CALL uo_angle_CPP_DESTRUCTOR(uo_angle *this_hdl) noexcept { delete this_hdl; }

}  // extern "C"
