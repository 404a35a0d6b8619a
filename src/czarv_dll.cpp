// The exports of the class zarv_dll.
#include <new>

#include "zarv_dll.h"

extern "C" {

// Returns the member's result unchanged, for a live handle from zarv_dll_CPP_CONSTRUCTOR.
ZARV_API double ZARV_CALL zarv_dllcf_angle(zarv_dll *this_hdl, double sinn2, double sinn1,
                                           double cosn1, double ewinkel) noexcept {
    return this_hdl->cf_angle(sinn2, sinn1, cosn1, ewinkel);
}

ZARV_API zarv_dll *ZARV_CALL zarv_dll_CPP_CONSTRUCTOR(void) noexcept {
    // Returns null, not an exception, when allocation fails.
    return new (std::nothrow) zarv_dll;
}

// A null handle is accepted and does nothing.
ZARV_API void ZARV_CALL zarv_dll_CPP_DESTRUCTOR(zarv_dll *this_hdl) noexcept { delete this_hdl; }

}  // extern "C"
