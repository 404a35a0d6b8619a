// The library as a host sees it: loaded at run time by path, every export
// resolved by name.
#pragma once

#include <string>

#include "zarv_dll_api.h"

#define ZARV_EXPORTS(X)              \
    X(zarv_dllcf_angle)              \
    X(zarv_dll_CPP_CONSTRUCTOR)      \
    X(zarv_dll_CPP_DESTRUCTOR)       \
    X(uo_anglecf_ewinkel)            \
    X(uo_anglecf_angle)              \
    X(uo_anglecf_r)                  \
    X(uo_angle_CPP_CONSTRUCTOR)      \
    X(uo_angle_CPP_DESTRUCTOR)       \
    X(uo_qrzcf_get_qrz_header_index) \
    X(uo_qrzcf_get_qrz_index_block)  \
    X(uo_qrzcf_get_qrz_strcmp)       \
    X(uo_qrzcf_get_qrz_data)         \
    X(uo_qrz_CPP_CONSTRUCTOR)        \
    X(uo_qrz_CPP_DESTRUCTOR)

struct zarv_library {
#define ZARV_POINTER(name) decltype(&::name) name = nullptr;
    ZARV_EXPORTS(ZARV_POINTER)
#undef ZARV_POINTER

    // The library loaded once for the whole test run; a failure to load or
    // to resolve any export ends the run with the loader's reason.
    static const zarv_library &get();
};

// The fixtures folder of the source tree.
std::string fixture(const std::string &name);

// Captures what the library writes on standard error during a call.
class stderr_capture {
public:
    stderr_capture();
    ~stderr_capture();
    // Stops capturing and returns what was written.
    std::string finish();

private:
    int saved_ = -1;
    int file_ = -1;
    bool finished_ = false;
};
