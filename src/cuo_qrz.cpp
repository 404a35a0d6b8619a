// The exports of the class uo_qrz.
#include <new>

#include "uo_qrz.h"

extern "C" {

// Passes every argument through unchanged and returns the member's result as it is; the output
// buffers belong to the caller, and the handle must come from uo_qrz_CPP_CONSTRUCTOR and not yet
// be destroyed.
ZARV_API int32_t ZARV_CALL uo_qrzcf_get_qrz_header_index(uo_qrz *this_hdl, const char *filename,
                                                         char *dataname, char *bytesperkey,
                                                         char *numkeys, char *keylen,
                                                         char *version) noexcept {
    return this_hdl->cf_get_qrz_header_index(filename, dataname, bytesperkey, numkeys, keylen,
                                             version);
}

ZARV_API int32_t ZARV_CALL uo_qrzcf_get_qrz_index_block(uo_qrz *this_hdl, const char *filename,
                                                        int32_t keylen, char *block,
                                                        int32_t curpos) noexcept {
    return this_hdl->cf_get_qrz_index_block(filename, keylen, block, curpos);
}

// Being noexcept, an exception thrown by the member ends the process through std::terminate rather
// than crossing into a C caller.
ZARV_API int16_t ZARV_CALL uo_qrzcf_get_qrz_strcmp(uo_qrz *this_hdl, const char *scall,
                                                   const char *scallheader) noexcept {
    return this_hdl->cf_get_qrz_strcmp(scall, scallheader);
}

ZARV_API void ZARV_CALL uo_qrzcf_get_qrz_data(uo_qrz *this_hdl, const char *filename,
                                              int32_t dataoffset, char *found) noexcept {
    this_hdl->cf_get_qrz_data(filename, dataoffset, found);
}

// Returns null when allocation fails, since the nothrow form does not throw.
ZARV_API uo_qrz *ZARV_CALL uo_qrz_CPP_CONSTRUCTOR(void) noexcept {
    return new (std::nothrow) uo_qrz;
}

// Deleting a null handle does nothing; each handle must be destroyed exactly once.
ZARV_API void ZARV_CALL uo_qrz_CPP_DESTRUCTOR(uo_qrz *this_hdl) noexcept { delete this_hdl; }

}  // extern "C"
