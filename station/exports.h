// The zarv_dll library as the station uses it: loaded at run time by path and
// reached only through its exports, resolved by name.
#pragma once

#include <string>

#include "core.hpp"
#include "zarv_dll_api.h"

namespace zarv::station::core {

struct library::exports {
    // Loads the library; throws std::runtime_error with the loader's reason.
    explicit exports(const std::string &path);
    ~exports();
    exports(const exports &) = delete;
    exports &operator=(const exports &) = delete;

    decltype(&::zarv_dllcf_angle) zarv_dllcf_angle = nullptr;
    decltype(&::zarv_dll_CPP_CONSTRUCTOR) zarv_dll_CPP_CONSTRUCTOR = nullptr;
    decltype(&::zarv_dll_CPP_DESTRUCTOR) zarv_dll_CPP_DESTRUCTOR = nullptr;
    decltype(&::uo_anglecf_ewinkel) uo_anglecf_ewinkel = nullptr;
    decltype(&::uo_anglecf_angle) uo_anglecf_angle = nullptr;
    decltype(&::uo_anglecf_r) uo_anglecf_r = nullptr;
    decltype(&::uo_angle_CPP_CONSTRUCTOR) uo_angle_CPP_CONSTRUCTOR = nullptr;
    decltype(&::uo_angle_CPP_DESTRUCTOR) uo_angle_CPP_DESTRUCTOR = nullptr;
    decltype(&::uo_qrzcf_get_qrz_header_index) uo_qrzcf_get_qrz_header_index = nullptr;
    decltype(&::uo_qrzcf_get_qrz_index_block) uo_qrzcf_get_qrz_index_block = nullptr;
    decltype(&::uo_qrzcf_get_qrz_strcmp) uo_qrzcf_get_qrz_strcmp = nullptr;
    decltype(&::uo_qrzcf_get_qrz_data) uo_qrzcf_get_qrz_data = nullptr;
    decltype(&::uo_qrz_CPP_CONSTRUCTOR) uo_qrz_CPP_CONSTRUCTOR = nullptr;
    decltype(&::uo_qrz_CPP_DESTRUCTOR) uo_qrz_CPP_DESTRUCTOR = nullptr;

    // One object of each geometry class for every measure: they hold
    // nothing, so every thread may use them at once.
    uo_angle *angle = nullptr;
    zarv_dll *terms = nullptr;

private:
    void *handle_ = nullptr;
};

}  // namespace zarv::station::core
